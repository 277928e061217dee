/*
 * Turns one remote key into one or more calls to the TV. `sendRemoteKey` hands the key to
 * `sendKey`, which picks an app launch, a text entry, an input switch or an IRCC code by the kind
 * of key and passes the secret it loaded on to that step. The steps copy the link before they wait
 * and look at a `QPointer` to this object after each wait, raising a cancelled error once it is
 * gone. The state kept from key to key is the time of the last IRCC code, which decides whether a
 * wake-up code goes first.
 */
#include "TVKit/Sony/SonyBraviaRemote.h"

#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVSecrets.h"

#include <QPointer>
#include <array>

namespace halvorane {

namespace {

// By plain-key index: the candidate names, "|"-separated.
constexpr std::array<const char *, TVRemoteKey::plainKeyCount> plainKeyNames{
    "",
    "Up",
    "Down",
    "Left",
    "Right",
    "Confirm|DpadCenter",
    "Return|Back",
    "Home",
    "ChannelUp",
    "ChannelDown",
    "Red",
    "Green",
    "Yellow",
    "Blue",
    "Play",
    "Pause",
    "Rewind",
    "Forward",
    "Display",
    "GGuide|EPG|Guide",
    "Options",
    "",
};

} // namespace

SonyBraviaRemote::SonyBraviaRemote(QString host, QString tvID, SonyBravia::Link link, std::optional<Codes> codes,
                                   const Clock &clock)
    : m_host(std::move(host)), m_tvID(std::move(tvID)), m_link(std::move(link)), m_codes(std::move(codes)),
      m_clock(clock) {}

const SonyBraviaRemote::Codes &SonyBraviaRemote::builtInIRCCCodes() {
    static const Codes codes{
        {QStringLiteral("Up"), QStringLiteral("AAAAAQAAAAEAAAB0Aw==")},
        {QStringLiteral("Down"), QStringLiteral("AAAAAQAAAAEAAAB1Aw==")},
        {QStringLiteral("Left"), QStringLiteral("AAAAAQAAAAEAAAA0Aw==")},
        {QStringLiteral("Right"), QStringLiteral("AAAAAQAAAAEAAAAzAw==")},
        {QStringLiteral("Confirm"), QStringLiteral("AAAAAQAAAAEAAABlAw==")},
        {QStringLiteral("Back"), QStringLiteral("AAAAAgAAAJcAAAAjAw==")},
        {QStringLiteral("Home"), QStringLiteral("AAAAAQAAAAEAAABgAw==")},
        {QStringLiteral("Options"), QStringLiteral("AAAAAgAAAJcAAAA2Aw==")},
        {QStringLiteral("Display"), QStringLiteral("AAAAAQAAAAEAAAA6Aw==")},
    };
    return codes;
}

// A digit 7 gives "Num7". A plain key gives its table entry split at "|", so "Confirm|DpadCenter"
// becomes two names in that order. Keys of other kinds give an empty list.
QStringList SonyBraviaRemote::irccNames(const TVRemoteKey &key) {
    if (const auto digit = key.digitValue())
        return {QStringLiteral("Num") + QString::number(*digit)};
    // The table is read by the number of the enum value, so its entries must stay in the enum's
    // order. Skipping empty parts turns an entry "" into no names rather than one empty name.
    if (const auto plain = key.plainKey())
        return QString::fromLatin1(plainKeyNames[static_cast<size_t>(*plain)]).split(u'|', Qt::SkipEmptyParts);
    return {};
}

std::optional<QString> SonyBraviaRemote::irccCode(const TVRemoteKey &key, const std::optional<Codes> &tvCodes) {
    Codes combined = builtInIRCCCodes();
    // Inserting a whole map replaces the values of names both maps hold, so the TV's own code wins
    // over the built-in one.
    if (tvCodes)
        combined.insert(*tvCodes);
    // The order of names counts more than the source of the code. For "Return|Back", a TV that
    // lists "Return" has that code sent; otherwise the search goes on to "Back", which the
    // built-in codes hold.
    for (const QString &name : irccNames(key)) {
        const auto found = combined.constFind(name);
        if (found != combined.cend())
            return *found;
    }
    return std::nullopt;
}

QCoro::Task<bool> SonyBraviaRemote::sendRemoteKey(TVRemoteKey key) {
    // A failed key leaves here as an exception. The result is false both for a key that was sent
    // and for one that had no code.
    co_await sendKey(std::move(key));
    co_return false;
}

QCoro::Task<> SonyBraviaRemote::sendKey(TVRemoteKey key) {
    QPointer<SonyBraviaRemote> self(this);
    // A missing secret does not stop the key here; an empty string is passed on in its place.
    const QString psk = loadTVSecret(m_tvID).value_or(QString());
    if (const auto app = key.appValue()) {
        co_await launchApp(*app, psk);
    } else if (const auto text = key.textValue()) {
        co_await SonyBravia::setTextForm(m_link, psk, *text);
        if (!self)
            raise(URLError::cancelled);
    } else if (key == TVRemoteKey::Plain::nextInput) {
        co_await nextInput(psk);
    } else if (const auto code = irccCode(key, m_codes)) {
        co_await sendIRCC(*code, psk);
    } else {
        co_return; // end of text, or a key this TV has no code for: nothing to send
    }
    // Reached only when the chosen step returned without raising, so a failed key is not logged as
    // sent.
    networkLog().info(QStringLiteral("Sony remote: ") + key.description() + QStringLiteral(" sent"));
}

QCoro::Task<> SonyBraviaRemote::launchApp(TVApp app, QString psk) {
    // The link is copied because the member goes away with the object, which may happen while a
    // call is waiting.
    const SonyBravia::Link link = m_link;
    QPointer<SonyBraviaRemote> self(this);
    const auto found = SonyBravia::findApp(app, co_await SonyBravia::applicationList(link, psk));
    if (!self)
        raise(URLError::cancelled);
    if (!found)
        raise(SonyError::appNotInstalled);
    co_await SonyBravia::setActiveApp(link, psk, found->uri);
    if (!self)
        raise(URLError::cancelled);
}

QCoro::Task<> SonyBraviaRemote::nextInput(QString psk) {
    QPointer<SonyBraviaRemote> self(this);
    const SonyBravia::Link link = m_link;
    const QList<HDMIInput> inputs = co_await SonyBravia::externalInputs(link, psk);
    if (!self)
        raise(URLError::cancelled);
    const std::optional<QString> playing = co_await SonyBravia::playingContentURI(link, psk);
    if (!self)
        raise(URLError::cancelled);
    // Both answers are needed before choosing, and nothing has been changed on the TV yet when no
    // next input is found.
    const auto next = nextConnectedInput(playing, inputs);
    if (!next)
        raise(SonyError::noOtherInput);
    co_await SonyBravia::setPlayContent(link, psk, next->id);
    if (!self)
        raise(URLError::cancelled);
}

QCoro::Task<> SonyBraviaRemote::sendIRCC(QString code, QString psk) {
    QPointer<SonyBraviaRemote> self(this);
    const SonyBravia::Link link = m_link;
    // The first code of this object has a wake-up code before it, and so has one sent 601 s after
    // the last. At exactly 600 s none is sent.
    if (!m_lastSent || m_clock.now() - *m_lastSent > irccQuiet) {
        // The TV's answer to the wake-up code does not matter, only that it answered.
        try {
            // Only Sony errors count as an answer. Any other error leaves the method, and the real
            // code is not tried.
            co_await SonyBravia::sendIRCC(link, psk, QString());
        } catch (const TypedError<SonyError> &) {
        }
        if (!self)
            raise(URLError::cancelled);
    }
    co_await SonyBravia::sendIRCC(link, psk, code);
    if (!self)
        raise(URLError::cancelled);
    // Set only after the real code went through, so a failed send leaves the quiet time counting
    // from the last one that worked.
    m_lastSent = m_clock.now();
}

} // namespace halvorane
