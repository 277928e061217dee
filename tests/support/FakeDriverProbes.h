#pragma once
// Driver identification calls with scripted answers: per host a Roku device information, a Sony
// identification or system information, Android TV and LG confirmations, each optionally held
// back until the test releases it. Every call is recorded as "<call> <host>". It is the probe set
// of those four families in its own `DriverProbes`, which the code under test is given.

#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVProbes.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/LGWebOS/LGWebOSProbes.h"
#include "TVKit/Roku/RokuProbes.h"
#include "TVKit/Sony/SonyProbes.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

namespace halvorane::test {

class FakeDriverProbes : public QObject,
                         public DriverProbes,
                         public RokuProbes,
                         public SonyProbes,
                         public AndroidTVProbes,
                         public LGWebOSProbes {
    Q_OBJECT
public:
    FakeDriverProbes();

    // A scripted answer: the value, or an error to throw.
    template <typename T>
    using Answer = std::variant<T, std::shared_ptr<Error>>;

    template <typename Kind>
    static std::shared_ptr<Error> failure(Kind kind) {
        return std::make_shared<TypedError<Kind>>(kind);
    }

    QMap<QString, Answer<RokuECP::DeviceInfo>> roku;
    QMap<QString, Answer<SonyBravia::Identification>> sony;
    QMap<QString, Answer<SonyBravia::SystemInformation>> sonySystem;
    QMap<QString, Answer<QMap<QString, QString>>> sonyCodes;
    QMap<QString, Answer<qint64>> sonyVolume;
    QMap<QString, std::shared_ptr<Error>> androidTV; // a failure, or ready when absent
    QMap<QString, std::shared_ptr<Error>> lg;        // a failure, or the volume read when absent

    QStringList calls;
    // While set, every call waits for `release()` before it answers.
    void hold(bool held) { m_held = held; }
    void release();
    int waiting() const { return m_waiting; }

    QCoro::Task<RokuECP::DeviceInfo> fetchDeviceInfo(QString host) override;
    QCoro::Task<SonyBravia::Identification> identifySony(QString host) override;
    QCoro::Task<> sonyInterfaceInformation(SonyBravia::Link link) override;
    QCoro::Task<SonyBravia::SystemInformation> sonySystemInformation(SonyBravia::Link link,
                                                                     std::optional<QString> key) override;
    QCoro::Task<QMap<QString, QString>> sonyRemoteControllerInfo(SonyBravia::Link link, QString key) override;
    QCoro::Task<qint64> sonyVolumeInformation(SonyBravia::Link link, std::optional<QString> key) override;
    QCoro::Task<> confirmAndroidTVRemote(QString host, QString fingerprint) override;
    QCoro::Task<> readLGVolume(TVIdentity identity) override;

signals:
    void called();
    void released();

private:
    QCoro::Task<> enter(QString call);
    bool m_held = false;
    int m_waiting = 0;
};

} // namespace halvorane::test
