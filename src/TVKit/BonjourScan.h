#pragma once
// The compatibility report's list of AirPlay, Google Cast and Android TV remote services on the
// local network, with the few TXT values that identify them. One instance per run.

#include "Platform/Bonjour.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <chrono>
#include <memory>
#include <vector>

namespace halvorane {

class BonjourScan : public QObject {
    Q_OBJECT
public:
    struct Service {
        QString name;
        QString type;                   // the browsed type
        QMap<QString, QString> details; // reported TXT keys with a value

        bool operator==(const Service &) const = default;
    };

    // Browses the three types for the duration, then stops. Never fails.
    static QCoro::Task<QList<Service>> run(std::chrono::milliseconds duration, Bonjour *bonjour = &Bonjour::shared());
    // One line per instance name, sorted by character codes.
    static QStringList report(const QList<Service> &services);

private:
    explicit BonjourScan(Bonjour &bonjour) : m_bonjour(bonjour) {}
    void start();
    void stop();
    void handleResults(const BonjourBrowser &browser);
    void record(const BonjourService &result, const QString &type, QMap<QString, QString> txt);

    Bonjour &m_bonjour;
    std::vector<BonjourBrowserPtr> m_browsers;
    std::vector<BonjourResolutionPtr> m_resolutions;
    QMap<QString, Service> m_found;              // type + "/" + name
    QMap<QString, QList<BonjourService>> m_seen; // each type's last result set
};

} // namespace halvorane
