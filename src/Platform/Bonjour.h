#pragma once
// DNS-SD on the local network: browsing a service type (keeping its current result set) and
// resolving one service to its IPv4 address, port and TXT record. Backed by the Avahi daemon;
// tests install an in-process fake with `Bonjour::setShared`.

#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace halvorane {

// One service instance as a browser reports it. The same name may appear once per interface.
struct BonjourService {
    QString name;
    QString type;
    QString domain;
    int interfaceIndex = -1;

    bool operator==(const BonjourService &) const = default;
};

// The answer of a resolution: the address reached (null when the daemon gave none), the port and
// the TXT record's key-value pairs.
struct BonjourResolved {
    QHostAddress address;
    quint16 port = 0;
    QMap<QString, QString> txt;
};

enum class BonjourDaemonState {
    running,
    notRunning, // no daemon answers; the layer reconnects when one starts
    failed,
};

// Lifecycle of a browser: setup until the daemon answers, ready while browsing, waiting while the
// daemon is gone (with the reason), failed for good, cancelled by its owner.
enum class BonjourBrowserState { setup, ready, waiting, failed, cancelled };

class BonjourBrowser : public QObject {
    Q_OBJECT
public:
    explicit BonjourBrowser(QString type) : m_type(std::move(type)) {}

    const QString &type() const { return m_type; }
    BonjourBrowserState state() const { return m_state; }
    // The reason of a waiting or failed state, else empty.
    const QString &stateError() const { return m_stateError; }
    // A stable text per state, with the reason where there is one: "ready", "waiting(<reason>)".
    QString stateText() const;
    // The services currently advertised, in order of first sight.
    const QList<BonjourService> &results() const { return m_results; }

    // Stops browsing; reports the cancelled state and nothing afterwards.
    virtual void cancel() = 0;

signals:
    void stateChanged();
    void resultsChanged();

protected:
    void setState(BonjourBrowserState state, const QString &error = {});
    void addResult(const BonjourService &service);
    void removeResult(const BonjourService &service);
    void clearResults();

private:
    QString m_type;
    BonjourBrowserState m_state = BonjourBrowserState::setup;
    QString m_stateError;
    QList<BonjourService> m_results;
};

// One resolution; it reports exactly one of `resolved` or `failed`, unless cancelled first.
class BonjourResolution : public QObject {
    Q_OBJECT
public:
    virtual void cancel() = 0;

signals:
    void resolved(const halvorane::BonjourResolved &result);
    void failed(const QString &error);
};

// Deletes a layer object through the event loop, so an owner may drop it inside one of its signals.
struct DeleteLater {
    void operator()(QObject *object) const {
        if (object)
            object->deleteLater();
    }
};
using BonjourBrowserPtr = std::unique_ptr<BonjourBrowser, DeleteLater>;
using BonjourResolutionPtr = std::unique_ptr<BonjourResolution, DeleteLater>;

class Bonjour {
public:
    virtual ~Bonjour() = default;

    virtual BonjourDaemonState daemonState() const = 0;
    // A started browser for a type such as "_airplay._tcp" in the default domain.
    virtual BonjourBrowserPtr browse(const QString &type) = 0;
    // A started resolution of a service a browser reported, asking for its IPv4 address.
    virtual BonjourResolutionPtr resolve(const BonjourService &service) = 0;

    // The process-wide layer (Avahi unless a test installed another).
    static Bonjour &shared();
    static void setShared(Bonjour *bonjour);
};

} // namespace halvorane

Q_DECLARE_METATYPE(halvorane::BonjourResolved)
