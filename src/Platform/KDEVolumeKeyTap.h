#pragma once
// KDE on Wayland: the volume and mute keys through kglobalaccel. The tap moves the keys of
// plasma-pa's actions (its component "kmix": "increase_volume", "decrease_volume", "mute") to
// actions of the program's own component, asks the callback at each press, and passes a press it
// does not take on by invoking plasma-pa's action, so that plasma-pa changes the volume and shows
// its indicator. Removing the tap, and destroying it at quit, gives plasma-pa its keys back.
// kglobalaccel reports presses only: each becomes a key-down and its key-up, never a repeat. A
// listen-only tap takes the keys too and passes every press on.

#include "Platform/KGlobalAccel.h"
#include "Platform/KeyTap.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>

namespace halvorane {

class KDEVolumeKeyTapBackend : public QObject, public KeyTapBackend {
    Q_OBJECT
public:
    // plasma-pa's component and the actions the tap takes, with their key types.
    static const QString kmixComponent;
    struct VolumeAction {
        const char *name;
        int keyType;
    };
    static constexpr VolumeAction volumeActions[] = {{"increase_volume", 0}, {"decrease_volume", 1}, {"mute", 7}};

    // `component`: the program's own kglobalaccel component for the taken keys.
    KDEVolumeKeyTapBackend(QDBusConnection bus, QString component, QString componentName, QObject *parent = nullptr);
    ~KDEVolumeKeyTapBackend() override;

    // KDE's shortcut service runs on the session bus of a KDE desktop.
    static bool isAvailable(const QDBusConnection &bus);

    bool createTap(bool listensOnly, Callback callback) override;
    void removeTap() override;
    QStringList refusedKeys() const override { return m_refused; }
    bool listenEventAccess() override { return isAvailable(m_bus); }
    bool isTrusted() override { return isAvailable(m_bus); }
    bool requestListenEventAccess() override { return listenEventAccess(); }
    bool requestTrust() override { return isTrusted(); }
    bool requestHIDAccess() override { return listenEventAccess(); }
    bool probeListenTap() override { return isAvailable(m_bus); }

    // Whether the keys are with the program now (after taking them, before giving them back).
    bool holdsKeys() const { return !m_taken.isEmpty(); }

signals:
    // The keys were taken (or refused) after `createTap`.
    void keysTaken();

private:
    QCoro::Task<void> takeKeys(quint64 generation);
    void giveBack();
    void giveBack(const QString &action);
    void pressed(const QString &action);
    KGlobalAccel::ActionID kmixAction(const QString &action) const;
    KGlobalAccel::ActionID ownAction(const QString &action) const;

    QDBusConnection m_bus;
    QString m_component;
    QString m_componentName;
    KGlobalAccel m_kglobalaccel;
    Callback m_callback;
    bool m_listensOnly = false;
    quint64 m_generation = 0;          // counts the taps made, so a removed tap's taking stops
    QMap<QString, QList<int>> m_taken; // plasma-pa's keys by action, while the program holds them
    QStringList m_refused;
};

} // namespace halvorane
