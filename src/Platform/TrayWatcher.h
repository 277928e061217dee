#pragma once
// Follows whether the session has a tray for the program's icon, which Qt does not tell: a
// StatusNotifierItem host (the "org.kde.StatusNotifierWatcher" name on the session bus: KDE,
// GNOME's AppIndicator extension, Xfce) or an XEmbed tray (the owner of "_NET_SYSTEM_TRAY_S" plus
// the screen's number, which announces itself with a MANAGER message on the root window).

#include <QDBusServiceWatcher>
#include <QObject>

namespace halvorane {

class TrayWatcher : public QObject {
    Q_OBJECT
public:
    explicit TrayWatcher(QObject *parent = nullptr);
    ~TrayWatcher() override;

    bool isAvailable() const { return m_hasStatusNotifierHost || m_xembedManager != 0; }
    bool hasStatusNotifierHost() const { return m_hasStatusNotifierHost; }
    bool hasXEmbedTray() const { return m_xembedManager != 0; }

signals:
    // A tray came or went.
    void availabilityChanged(bool available);

private:
    void watchXEmbedManager();
    void setState(bool statusNotifierHost, unsigned long xembedManager);

    QDBusServiceWatcher m_busWatcher;
    bool m_hasStatusNotifierHost = false;
    unsigned long m_xembedManager = 0;
    unsigned long m_selection = 0;
    unsigned long m_managerMessage = 0;
    int m_handler = 0;
};

} // namespace halvorane
