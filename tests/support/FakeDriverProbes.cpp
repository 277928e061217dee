/*
 * Each probe passes through enter(), which records the call and may suspend it, and then looks up
 * the scripted answer for its host. The lookup comes after the wait, so a test can still change
 * the answer of a call it is holding. A host missing from the maps read by answerOf() fails as
 * unsupported, while one missing from androidTV or lg succeeds.
 */
#include "support/FakeDriverProbes.h"

#include "TVKit/TVError.h"
#include "TVKit/TVIdentity.h"

#include <QCoroSignal>

namespace halvorane::test {

namespace {
template <typename T>
T answerOf(const QMap<QString, FakeDriverProbes::Answer<T>> &answers, const QString &host) {
    const auto found = answers.constFind(host);
    if (found == answers.cend())
        raise(TVError::unsupported);
    if (const auto *error = std::get_if<std::shared_ptr<Error>>(&*found))
        throw **error;
    return std::get<T>(*found);
}

// An absent key adds nothing, but an empty one still adds " key=", so the record tells the two
// apart: "sonySystem tv" against "sonySystem tv key=".
QString withKey(const std::optional<QString> &key) {
    if (!key)
        return {};
    return " key=" + *key;
}

void throwIfSet(const std::shared_ptr<Error> &error) {
    if (error)
        throw *error;
}
} // namespace

FakeDriverProbes::FakeDriverProbes() {
    install(TVDriverKind::roku, static_cast<RokuProbes *>(this));
    install(TVDriverKind::sony, static_cast<SonyProbes *>(this));
    install(TVDriverKind::androidTV, static_cast<AndroidTVProbes *>(this));
    install(TVDriverKind::lgWebOS, static_cast<LGWebOSProbes *>(this));
}

void FakeDriverProbes::release() {
    // Cleared before the signal, so calls that resumed probes make go straight through.
    m_held = false;
    emit released();
}

QCoro::Task<> FakeDriverProbes::enter(QString call) {
    calls.append(call);
    // The call is already in the list, and m_held is read only afterwards, so a slot that calls
    // hold(true) here still holds this very call. It is not yet counted in waiting().
    emit called();
    if (m_held) {
        ++m_waiting;
        co_await qCoro(this, &FakeDriverProbes::released);
        --m_waiting;
    }
}

QCoro::Task<RokuECP::DeviceInfo> FakeDriverProbes::fetchDeviceInfo(QString host) {
    co_await enter("roku " + host);
    co_return answerOf(roku, host);
}

QCoro::Task<SonyBravia::Identification> FakeDriverProbes::identifySony(QString host) {
    co_await enter("sony " + host);
    co_return answerOf(sony, host);
}

QCoro::Task<> FakeDriverProbes::sonyInterfaceInformation(SonyBravia::Link link) {
    co_await enter("sonyInterface " + link.host);
    // Shares its script with identifySony(). The value is dropped, and only an error or a missing
    // host matters.
    answerOf(sony, link.host);
}

QCoro::Task<SonyBravia::SystemInformation> FakeDriverProbes::sonySystemInformation(SonyBravia::Link link,
                                                                                   std::optional<QString> key) {
    co_await enter("sonySystem " + link.host + withKey(key));
    co_return answerOf(sonySystem, link.host);
}

QCoro::Task<QMap<QString, QString>> FakeDriverProbes::sonyRemoteControllerInfo(SonyBravia::Link link, QString key) {
    co_await enter("sonyCodes " + link.host + " key=" + key);
    co_return answerOf(sonyCodes, link.host);
}

QCoro::Task<qint64> FakeDriverProbes::sonyVolumeInformation(SonyBravia::Link link, std::optional<QString> key) {
    co_await enter("sonyVolume " + link.host + withKey(key));
    co_return answerOf(sonyVolume, link.host);
}

QCoro::Task<> FakeDriverProbes::confirmAndroidTVRemote(QString host, QString fingerprint) {
    co_await enter("androidTV " + host + " " + fingerprint);
    // A host without an entry yields a null pointer, which throwIfSet() lets pass.
    throwIfSet(androidTV.value(host));
}

QCoro::Task<> FakeDriverProbes::readLGVolume(TVIdentity identity) {
    co_await enter("lg " + identity.host);
    throwIfSet(lg.value(identity.host));
}

} // namespace halvorane::test
