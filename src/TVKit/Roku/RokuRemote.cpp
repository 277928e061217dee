/*
 * Drives a Roku by HTTP key presses, launches and queries, one request at a time. sendKey sorts a
 * key into an app launch, text typing, an input switch or a named key, and all of these end in
 * request(). That waits in takeTurn, sends, and hands the wire on through passTurn, first come,
 * first served. Waiting volume steps that grow too old are dropped there instead of sent. The
 * remote can be destroyed during any co_await, so code that goes on to use members checks a
 * QPointer first.
 */
#include "TVKit/Roku/RokuRemote.h"

#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/Roku/RokuECP.h"
#include "TVKit/Roku/RokuError.h"
#include "TVKit/TVURL.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTextBoundaryFinder>
#include <array>

namespace halvorane {

namespace {

// By plain-key index; null marks a key without a name.
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> plainKeyNames{
    nullptr, "Up",    "Down",  "Left", "Right", "Select", "Back", "Home", "ChannelUp", "ChannelDown", nullptr,
    nullptr, nullptr, nullptr, "Play", "Play",  "Rev",    "Fwd",  "Info", nullptr,     nullptr,       nullptr,
};

const QString literalPrefix = QStringLiteral("Lit_");

// The user-perceived characters (grapheme clusters) of the text.
QStringList characters(const QString &text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 past the end, so empty text gives an empty list.
    while (finder.toNextBoundary() > 0) {
        result.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return result;
}

// Letters, marks and digits stay as they are; every other code point is written as its UTF-8
// bytes, each "%" and two upper-case hexadecimal digits.
QString percentEncoded(const QString &character) {
    QString encoded;
    // Going by code point keeps surrogate pairs whole. A space becomes "%20", "/" becomes "%2F"
    // and so cannot split the path, and "€" becomes "%E2%82%AC".
    for (const char32_t point : character.toUcs4()) {
        const QString text = QString::fromUcs4(&point, 1);
        if (QChar::isLetterOrNumber(point) || QChar::isMark(point)) {
            encoded += text;
            continue;
        }
        // The cast keeps bytes above 0x7F from turning negative where char is signed. The padding
        // writes a line feed as "%0A", not "%A".
        for (const char byte : text.toUtf8())
            encoded += u'%' + QString::number(static_cast<uchar>(byte), 16).rightJustified(2, u'0').toUpper();
    }
    return encoded;
}

// A typed character's key goes into the log without the character.
QString keyForLog(const QString &key) {
    if (key.startsWith(literalPrefix))
        return literalPrefix + QStringLiteral(" (1 character)");
    return key;
}

} // namespace

std::optional<QString> rokuKeyName(const TVRemoteKey &key) {
    if (const auto plain = key.plainKey()) {
        // The table is sized by plainKeyCount, so a plain key's index fits. A null slot ends in
        // none, just like a key that is not plain.
        if (const char *name = plainKeyNames[static_cast<size_t>(*plain)])
            return QString::fromLatin1(name);
    }
    return std::nullopt;
}

QString rokuLiteralKey(const QString &character) { return literalPrefix + percentEncoded(character); }

RokuRemote::RokuRemote(QString host, QString tvID, const Clock &clock)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_clock(clock) {}

QCoro::Task<bool> RokuRemote::sendRemoteKey(TVRemoteKey key) {
    co_await sendKey(std::move(key));
    co_return false;
}

// A key that matches no branch, such as a plain key without a name, sends nothing and raises
// nothing.
QCoro::Task<> RokuRemote::sendKey(TVRemoteKey key) {
    if (const auto app = key.appValue()) {
        co_await launchApp(*app);
    } else if (const auto text = key.textValue()) {
        co_await updateText(*text);
    } else if (key == TVRemoteKey::Plain::nextInput) {
        co_await switchToNextInput();
    } else if (key == TVRemoteKey::Plain::textEnd) {
        // The next updateText then compares with an empty field. Clearing before the await also
        // avoids touching the member once the remote may be gone.
        m_typed.clear();
        co_await keypress(QStringLiteral("Enter"));
    } else if (const auto name = rokuKeyName(key)) {
        co_await keypress(*name);
    }
}

QCoro::Task<KeyVolumeState> RokuRemote::keyVolumeState() {
    QPointer<RokuRemote> self(this);
    // This fetch does not go through request(), so it has to take and pass the turn itself. The
    // result can be ignored because only volume steps are ever refused.
    co_await takeTurn(Press::key);
    const auto handOn = qScopeGuard([self] {
        if (self)
            self->passTurn();
    });
    const RokuECP::DeviceInfo info = co_await RokuECP::fetchDeviceInfo(m_host);
    if (!self)
        raise(URLError::cancelled);
    co_return KeyVolumeState{std::nullopt, std::nullopt, info.isTV};
}

QCoro::Task<> RokuRemote::stepVolume(bool up) {
    const char *const key = up ? "VolumeUp" : "VolumeDown";
    // This kind lets passTurn drop the step when the TV lags. Mute is not sent this way, since a
    // lost toggle would leave the TV in the opposite state.
    co_await keypress(QString::fromLatin1(key), Press::volumeStep);
}

QCoro::Task<> RokuRemote::toggleMute() { co_await keypress(QStringLiteral("VolumeMute")); }

QCoro::Task<> RokuRemote::updateText(QString text) {
    QPointer<RokuRemote> self(this);
    const QStringList before = characters(m_typed);
    const QStringList after = characters(text);
    qsizetype common = 0;
    // Only the end of the field can be edited, so everything after the common start is retyped.
    // "cat" to "car" takes one Backspace and "r"; "at" to "cat" takes two Backspaces and three
    // characters.
    while (common < before.size() && common < after.size() && before[common] == after[common])
        ++common;
    // `typed` follows every key that went through, so after a failure it is what the field holds.
    QStringList field = before;
    while (field.size() > common) {
        co_await keypress(QStringLiteral("Backspace"));
        // `field` lives in the coroutine and survives the remote, but m_typed does not, so the
        // check comes before the write.
        if (!self)
            raise(URLError::cancelled);
        field.removeLast();
        m_typed = field.join(QString());
    }
    for (qsizetype i = common; i < after.size(); ++i) {
        co_await keypress(rokuLiteralKey(after[i]));
        if (!self)
            raise(URLError::cancelled);
        field.append(after[i]);
        m_typed = field.join(QString());
    }
}

QCoro::Task<> RokuRemote::switchToNextInput() {
    QPointer<RokuRemote> self(this);
    // Each request takes its own turn, so other waiting keys may be sent between the two queries
    // and the final key press.
    const QList<HDMIInput> inputs = RokuECP::hdmiInputs(RokuECP::parseApps(co_await query(QStringLiteral("apps"))));
    if (!self)
        raise(URLError::cancelled);
    const QList<RokuECP::App> active = RokuECP::parseApps(co_await query(QStringLiteral("active-app")));
    if (!self)
        raise(URLError::cancelled);
    std::optional<QString> current;
    // If the active app carries no id, the list is empty and the choice is made without a current
    // input.
    if (!active.isEmpty())
        current = active.first().id;
    const std::optional<HDMIInput> next = nextConnectedInput(current, inputs);
    if (!next)
        raise(RokuError::noOtherInput);
    co_await keypress(next->id);
}

QCoro::Task<> RokuRemote::launchApp(TVApp app) {
    QPointer<RokuRemote> self(this);
    const auto found = RokuECP::findApp(app, RokuECP::parseApps(co_await query(QStringLiteral("apps"))));
    if (!self)
        raise(URLError::cancelled);
    if (!found)
        raise(RokuError::appNotInstalled);
    co_await launch(found->id);
}

QCoro::Task<> RokuRemote::keypress(QString key, Press press) {
    const std::optional<QByteArray> answer =
        co_await request(QByteArrayLiteral("POST"), QStringLiteral("/keypress/") + key, press);
    // No answer means the volume step was dropped: nothing is logged and the caller sees no error.
    // Nothing here uses a member after the await, so no QPointer is needed.
    if (answer)
        networkLog().info(QStringLiteral("Roku: key ") + keyForLog(key) + QStringLiteral(" sent"));
}

QCoro::Task<QString> RokuRemote::query(QString name) {
    // A query is never dropped, so it always has an answer.
    const std::optional<QByteArray> body = co_await request(QByteArrayLiteral("GET"), QStringLiteral("/query/") + name);
    co_return QString::fromUtf8(*body);
}

QCoro::Task<> RokuRemote::launch(QString appID) {
    // The id comes from the TV's own list and has to fit into one path segment before it joins the
    // address.
    const std::optional<QString> segment = pathSegment(appID);
    if (!segment)
        raise(URLError::badURL);
    co_await request(QByteArrayLiteral("POST"), QStringLiteral("/launch/") + *segment);
}

QCoro::Task<std::optional<QByteArray>> RokuRemote::request(QByteArray verb, QString path, Press press) {
    const QUrl url = RokuECP::url(m_host, path);
    // Checked before the turn is taken, so a bad address never waits or holds up others.
    if (!url.isValid())
        raise(URLError::badURL);
    QPointer<RokuRemote> self(this);
    if (!co_await takeTurn(press))
        co_return std::nullopt;
    // Runs on success and on every error, or the queue would stand still after the first failure.
    // It is set up only once the turn is held, so a dropped or cancelled request passes on
    // nothing.
    const auto handOn = qScopeGuard([self] {
        if (self)
            self->passTurn();
    });
    const TVHTTPSession::Reply reply =
        co_await TVHTTPSession::shared().send(QNetworkRequest(url), verb, {}, RokuECP::requestTimeout);
    // Whatever the TV answered, nobody is left to hear it.
    if (!self)
        raise(URLError::cancelled);
    RokuECP::checkResponse(reply);
    co_return reply.body;
}

QCoro::Task<bool> RokuRemote::takeTurn(Press press) {
    // A free wire is taken at once, without suspending.
    if (!m_requesting) {
        m_requesting = true;
        co_return true;
    }
    QPointer<RokuRemote> self(this);
    auto turn = std::make_unique<Turn>();
    turn->queued = m_clock.now();
    turn->press = press;
    m_turns.push_back(std::move(turn));
    // None when the remote went away with its waiting requests.
    const std::optional<bool> granted = co_await m_turns.back()->start.wait();
    // Raising here keeps the caller from going on with a remote that is gone.
    if (!self || !granted)
        raise(URLError::cancelled);
    co_return *granted;
}

void RokuRemote::passTurn() {
    // One instant is used for the whole pass, so all waiting turns are judged by the same age
    // limit.
    const Clock::Instant now = m_clock.now();
    while (!m_turns.empty()) {
        // Owning the turn here keeps its signal alive while the waiter is resumed, although the
        // queue has already let go of it.
        const std::unique_ptr<Turn> next = std::move(m_turns.front());
        m_turns.pop_front();
        // A step exactly volumeBacklog old is still sent, and other presses wait as long as it
        // takes. The loop goes on past stale steps until one turn is granted or the queue is
        // empty.
        const bool stale = next->press == Press::volumeStep && now - next->queued > volumeBacklog;
        next->start.resumeAll(!stale);
        if (!stale)
            return; // the wire goes to it, so requesting goes on
        // Logged once until the queue runs empty, however many steps are dropped.
        if (!m_droppedLogged)
            networkLog().info(QStringLiteral("Roku: volume keys dropped, the TV is slow to answer"));
        m_droppedLogged = true;
    }
    // Cleared only with nobody waiting. During a handover it stays true, so a new request joins
    // the end of the queue instead of overtaking.
    m_requesting = false;
    m_droppedLogged = false;
}

} // namespace halvorane
