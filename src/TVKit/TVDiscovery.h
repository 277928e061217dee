#pragma once
// The model behind the TV and box choosers: TVs and Android TV boxes found by Bonjour (AirPlay and
// Android TV remote services, resolved to their IPv4 address) and by one SSDP pass (the SSDP
// search of each family that names one in the driver registry, in the registry's order), with a
// status and a problem text. Main thread only.

#include "Platform/Bonjour.h"
#include "TVKit/TVDriverKind.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace halvorane {

class DriverProbes;

class TVDiscovery : public QObject {
    Q_OBJECT
public:
    struct Device {
        QString name;
        std::optional<QString> host;
        std::optional<QString> bonjourName;
        std::optional<QString> bonjourType;

        // Type "/" service name for a Bonjour device; the address (else the name) for an SSDP one.
        QString id() const;
        bool operator==(const Device &) const = default;
    };

    static constexpr auto airplayType = "_airplay._tcp";
    static constexpr auto androidTVRemoteType = "_androidtvremote2._tcp";
    static inline const QString stoppedStatus = QStringLiteral("Stopped");
    // With avahi-daemon stopped, masked or not installed; SSDP goes on.
    static inline const QString noBonjourDaemonProblem =
        QStringLiteral("Bonjour search is off: avahi-daemon isn't running. TVs that answer SSDP are still listed.");
    // A browser that failed although the daemon runs (the reason is logged).
    static inline const QString localNetworkProblem =
        QStringLiteral("Can't search the local network with Bonjour. TVs that answer SSDP are still listed.");

private:
    Q_PROPERTY(QList<halvorane::TVDiscovery::Device> bonjourDevices READ bonjourDevices NOTIFY bonjourDevicesChanged)
    Q_PROPERTY(QList<halvorane::TVDiscovery::Device> ssdpDevices READ ssdpDevices NOTIFY ssdpDevicesChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(std::optional<QString> problem READ problem NOTIFY problemChanged)

public:
    explicit TVDiscovery(Bonjour &bonjour = Bonjour::shared(), QObject *parent = nullptr);
    TVDiscovery(Bonjour &bonjour, DriverProbes &probes, QObject *parent = nullptr);
    ~TVDiscovery() override;

    // Virtual so that a discovery that finds nothing on the network (a test's) can stand in.
    virtual void startDiscovery();
    virtual void stopDiscovery();

    const QList<Device> &bonjourDevices() const { return m_bonjourDevices; }
    const QList<Device> &ssdpDevices() const { return m_ssdpDevices; }
    const QString &status() const { return m_status; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString> &problem() const { return m_problem; }

    // Bonjour devices, then SSDP ones, without a second device at an address already listed.
    QList<Device> discoveredTVs() const;
    // The Android TV remote services, resolved or not.
    QList<Device> discoveredBoxes() const;

signals:
    void bonjourDevicesChanged();
    void ssdpDevicesChanged();
    void statusChanged();
    void isRunningChanged();
    void problemChanged();
    // The SSDP pass has ended (also when it was cut short).
    void ssdpPassFinished();

protected:
    void setIsRunning(bool running);
    void setProblem(std::optional<QString> problem);

    QList<Device> m_bonjourDevices;
    QList<Device> m_ssdpDevices;

private:
    struct SSDPPass {
        bool cancelled = false;
    };

    void handleBrowserState(const BonjourBrowser &browser);
    void handleResults(const BonjourBrowser &browser);
    void resolveBonjourService(const BonjourService &service, const QString &type);
    void handleResolved(const QString &key, const BonjourResolution *resolution, const BonjourResolved &result);
    void handleResolveFailed(const QString &key, const BonjourResolution *resolution, const QString &error);
    QCoro::Task<> runSSDPPass(std::shared_ptr<SSDPPass> pass);
    // One family's search and its look at every answer from a host not yet listed.
    QCoro::Task<> findTVs(TVDriverKind kind, std::shared_ptr<SSDPPass> pass);
    bool hasSSDPHost(const QString &host) const;
    void appendSSDPDevice(Device device);

    void setStatus(const QString &status);

    Bonjour &m_bonjour;
    DriverProbes &m_probes;
    std::shared_ptr<SSDPPass> m_ssdpPass;
    QString m_status = stoppedStatus;
    bool m_isRunning = false;
    std::optional<QString> m_problem;
    std::vector<BonjourBrowserPtr> m_browsers;
    std::map<QString, BonjourResolutionPtr> m_resolvers; // type + "/" + name
};

} // namespace halvorane

Q_DECLARE_METATYPE(halvorane::TVDiscovery::Device)
