/*
 * Turns key presses into traffic to the TV along two routes. Apps, text, Enter and input switching
 * go as requests through the shared session, which registers first if need be; buttons and digits
 * go as text frames on a second socket owned here. That socket is opened when a button needs it,
 * at an address asked of the TV through the same session, and an idle timer closes it again. The
 * free functions build payloads and read replies without keeping state. The coroutines can outlive
 * the remote, so after a wait they use members only once a QPointer shows that it still exists.
 */
#include "TVKit/LGWebOS/LGWebOSRemote.h"

#include "CoreKit/PreciseTimer.h"
#include "Platform/URLError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSMessages.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVTrustDelegate.h"
#include "TVKit/TVURL.h"
#include "TVKit/TVWebSocket.h"

#include <QJsonArray>
#include <QWebSocket>
#include <array>

namespace halvorane {

namespace {

// By the plain-key order; none for the keys sent as requests (next input, Enter).
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> buttonNames{
    nullptr, "UP",     "DOWN", "LEFT", "RIGHT", "ENTER",  "BACK",        "HOME", "CHANNELUP", "CHANNELDOWN", "RED",
    "GREEN", "YELLOW", "BLUE", "PLAY", "PAUSE", "REWIND", "FASTFORWARD", "INFO", "GUIDE",     "MENU",        nullptr,
};

QJsonObject payloadOf(const QByteArray &bytes) { return LGWebOSMessages::parseReply(bytes).payload; }

QJsonObject launchPayload(TVApp app) { return QJsonObject{{QStringLiteral("id"), lgLaunchID(app)}}; }

QJsonObject switchPayload(const QString &inputID) { return QJsonObject{{QStringLiteral("inputId"), inputID}}; }

} // namespace

// A digit is its own name, so 7 gives "7". Other plain keys index buttonNames by their enum value,
// so the table must stay in the enum's order; a null entry gives none.
std::optional<QString> lgButtonName(const TVRemoteKey &key) {
    if (const auto number = key.digitValue())
        return QString::number(*number);
    if (const auto plain = key.plainKey()) {
        if (const char *name = buttonNames[static_cast<size_t>(*plain)])
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

QString lgLaunchID(TVApp app) {
    switch (app) {
    case TVApp::netflix: return QStringLiteral("netflix");
    case TVApp::primeVideo: return QStringLiteral("amazon");
    case TVApp::youTube: return QStringLiteral("youtube.leanback.v4");
    }
    return {};
}

QString pointerButtonMessage(const QString &name) {
    return QStringLiteral("type:button\nname:") + name + QStringLiteral("\n\n");
}

// The count matters only for an empty text: after three typed characters it asks for 3 deletions,
// and with a count of 0 it still asks for 1.
LGTextCommand textCommand(const QString &text, qsizetype typedCount) {
    if (!text.isEmpty())
        return {QStringLiteral("ssap://com.webos.service.ime/insertText"),
                QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("replace"), true}}};
    return {QStringLiteral("ssap://com.webos.service.ime/deleteCharacters"),
            QJsonObject{{QStringLiteral("count"), std::max<qint64>(typedCount, 1)}}};
}

std::optional<QUrl> pointerSocketURL(const QJsonObject &payload, const QString &host) {
    const QJsonValue path = payload.value(QStringLiteral("socketPath"));
    if (!path.isString())
        return std::nullopt;
    const QUrl given(path.toString(), QUrl::StrictMode);
    const QString scheme = given.scheme();
    if (!given.isValid() || (scheme != u"ws" && scheme != u"wss"))
        return std::nullopt;
    // Only the scheme, port and path come from the TV: the host is always the TV's own.
    const QUrl url = tvURL(scheme, host, given.port(), given.path());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<HDMIInput> parseInputDevice(const QJsonObject &device) {
    const QJsonValue id = device.value(QStringLiteral("id"));
    if (!id.isString())
        return std::nullopt;
    HDMIInput input;
    input.id = id.toString();
    // The range check comes before the cast to int. A port that is missing, not whole or out of
    // range is taken from the id instead: "HDMI_2" gives 2.
    if (const auto port = LGWebOSMessages::jsonInteger(device.value(QStringLiteral("port")));
        port && *port >= INT_MIN && *port <= INT_MAX) {
        input.port = static_cast<int>(*port);
    } else {
        QString digits;
        for (const QChar c : input.id)
            if (c >= u'0' && c <= u'9')
                digits.append(c);
        input.port = digits.toInt(); // 0 when there are none (or too many)
    }
    const QJsonValue appID = device.value(QStringLiteral("appId"));
    // The fallback uses the port found above, so port 2 without an "appId" becomes
    // "com.webos.app.hdmi2".
    input.appID =
        appID.isString() ? appID.toString() : QStringLiteral("com.webos.app.hdmi") + QString::number(input.port);
    const QJsonValue connected = device.value(QStringLiteral("connected"));
    input.isConnected = connected.isBool() && connected.toBool();
    return input;
}

// Entries that are not objects read as empty objects, have no id and are skipped, so one odd entry
// does not spoil the list.
QList<HDMIInput> externalInputs(const QJsonObject &payload) {
    QList<HDMIInput> inputs;
    for (const QJsonValue &device : payload.value(QStringLiteral("devices")).toArray())
        if (const auto input = parseInputDevice(device.toObject()))
            inputs.append(*input);
    return inputs;
}

std::optional<QString> foregroundAppID(const QJsonObject &payload) {
    const QJsonValue appID = payload.value(QStringLiteral("appId"));
    if (!appID.isString())
        return std::nullopt;
    return appID.toString();
}

std::optional<HDMIInput> nextHDMIInput(const QList<HDMIInput> &inputs, const std::optional<QString> &current) {
    QList<HDMIInput> hdmi;
    for (const HDMIInput &input : inputs)
        if (input.id.startsWith(QStringLiteral("HDMI")))
            hdmi.append(input);
    // With none connected every HDMI input is a candidate, as the shared rule says.
    return nextConnectedInput(current, hdmi);
}

LGWebOSRemote::LGWebOSRemote(const TVIdentity &identity)
    : LGWebOSRemote(identity.host, identity.udn, identity.pinnedCertificate, LGWebOSSession::shared(identity)) {}

LGWebOSRemote::LGWebOSRemote(QString host, QString tvID, std::optional<QString> pinnedFingerprint,
                             std::shared_ptr<LGWebOSSession> control)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_pinnedFingerprint(std::move(pinnedFingerprint)),
      m_control(std::move(control)) {
    m_idleClose.setSingleShot(true);
    QObject::connect(&m_idleClose, &QTimer::timeout, this, &LGWebOSRemote::closeRemote);
}

// In a destructor the virtual call runs this class's closeRemote, so the socket is released while
// the members still exist.
LGWebOSRemote::~LGWebOSRemote() { closeRemote(); }

// An error from send passes straight to the caller, so the log line is written only when sending
// ended without one.
QCoro::Task<bool> LGWebOSRemote::sendRemoteKey(TVRemoteKey key) {
    QPointer<LGWebOSRemote> self(this);
    const QString description = key.description();
    co_await send(key);
    if (self)
        networkLog().info(QStringLiteral("LG remote: ") + description + QStringLiteral(" sent to ") + m_host);
    co_return false;
}

QCoro::Task<> LGWebOSRemote::send(TVRemoteKey key) {
    QPointer<LGWebOSRemote> self(this);
    // The session stays with the request while it waits, even if this remote is let go.
    const std::shared_ptr<LGWebOSSession> control = m_control;
    if (const auto app = key.appValue()) {
        co_await control->request(QStringLiteral("ssap://system.launcher/launch"), launchPayload(*app));
    } else if (const auto text = key.textValue()) {
        const LGTextCommand command = textCommand(*text, m_typedCount);
        co_await control->request(command.uri, command.payload);
        // Updated only after the TV has accepted the text; a failed request throws first and
        // leaves the old count. The count is of the whole text, not a sum, because insertText
        // replaces what was there.
        if (self)
            m_typedCount = characterCount(*text);
    } else if (key.plainKey() == TVRemoteKey::Plain::nextInput) {
        co_await switchToNextInput();
    } else if (key.plainKey() == TVRemoteKey::Plain::textEnd) {
        co_await control->request(QStringLiteral("ssap://com.webos.service.ime/sendEnterKey"), std::nullopt);
        if (self)
            m_typedCount = 0;
    } else if (const auto button = lgButtonName(key)) {
        co_await sendButton(*button);
    }
}

// Needs no check that the remote still exists: after the first wait it works only with the local
// session pointer and the replies. The requests run one after another, and nothing is switched
// when there is no input to go to.
QCoro::Task<> LGWebOSRemote::switchToNextInput() {
    const std::shared_ptr<LGWebOSSession> control = m_control;
    const QByteArray list = co_await control->request(QStringLiteral("ssap://tv/getExternalInputList"), std::nullopt);
    const QList<HDMIInput> inputs = externalInputs(payloadOf(list));
    const QByteArray foreground = co_await control->request(
        QStringLiteral("ssap://com.webos.applicationManager/getForegroundAppInfo"), std::nullopt);
    const std::optional<HDMIInput> next = nextHDMIInput(inputs, foregroundAppID(payloadOf(foreground)));
    if (!next)
        raise(LGWebOSError::noOtherInput);
    co_await control->request(QStringLiteral("ssap://tv/switchInput"), switchPayload(next->id));
    networkLog().info(QStringLiteral("LG remote: input ") + peerText(next->id));
}

// Tries the open socket first, then one fresh socket. A second failure goes to the caller, so a
// press makes at most two attempts to send.
QCoro::Task<> LGWebOSRemote::sendButton(QString name) {
    QPointer<LGWebOSRemote> self(this);
    // Stopped before anything else, so the idle close cannot fire while a new socket is being
    // opened for this press.
    m_idleClose.stop();
    const QString frame = pointerButtonMessage(name);
    if (m_socket && sendTextFrame(*m_socket, frame)) {
        scheduleIdleClose();
        co_return;
    }
    // No socket, or one that failed: one fresh socket and one more try.
    closeRemote();
    co_await openPointerSocket();
    if (!self)
        raise(LGWebOSError::noResponse);
    if (!m_socket || !sendTextFrame(*m_socket, frame))
        raise(URLError::networkConnectionLost);
    scheduleIdleClose();
}

// Asks the TV for the address on each opening instead of reusing an earlier one. On success
// m_socket is the opened socket; otherwise it throws.
QCoro::Task<> LGWebOSRemote::openPointerSocket() {
    QPointer<LGWebOSRemote> self(this);
    const std::shared_ptr<LGWebOSSession> control = m_control;
    const QByteArray reply = co_await control->request(
        QStringLiteral("ssap://com.webos.service.networkinput/getPointerInputSocket"), std::nullopt);
    if (!self)
        raise(LGWebOSError::noResponse);
    const std::optional<QUrl> url = pointerSocketURL(payloadOf(reply), m_host);
    if (!url)
        raise(URLError::cannotParseResponse);
    auto trust = std::make_shared<TVTrustDelegate>(m_pinnedFingerprint);
    QWebSocket *socket = makeTVWebSocket(*trust, this);
    // Stored before the socket is open, so closeRemote can release it during the wait and the
    // comparisons below can tell that this happened.
    m_socket = socket;
    m_socketTrust = trust;
    try {
        // The limit comes from a newly built Timeouts, so the values held by the shared session
        // have no effect here.
        co_await openTVWebSocket(socket, *url, LGWebOSSession::Timeouts().request, trust);
    } catch (const Error &) {
        // Cleans up only when this socket is still the current one; a newer socket must not be
        // closed because an older one failed.
        if (self && m_socket == socket)
            closeRemote();
        throw;
    }
    // The opening may succeed after closeRemote has let this socket go; the caller must not take
    // that as a usable connection.
    if (!self || m_socket != socket)
        raise(LGWebOSError::noResponse);
}

// Called after each button frame that went out, so the delay counts from the latest press and not
// from the opening.
void LGWebOSRemote::scheduleIdleClose() { PreciseTimer::start(m_idleClose, m_idleCloseDelay); }

// Also runs with no socket open, as on the first press. The typed count is left alone, since text
// goes through the session and not through this socket.
void LGWebOSRemote::closeRemote() {
    m_idleClose.stop();
    releaseTVWebSocket(m_socket, QWebSocketProtocol::CloseCodeNormal);
    m_socket = nullptr;
    m_socketTrust.reset();
}

} // namespace halvorane
