#pragma once
// The desktop's file manager as a test sees it: "org.freedesktop.FileManager1" on the session bus,
// on a connection of its own, recording the items it is asked to show. Run such a test on a session
// bus of its own (dbus-run-session).

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace halvorane::test {

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    FakeFileManager();
    ~FakeFileManager() override;

    // Takes the file manager's name on the session bus; answers false when it cannot.
    bool registerOnBus();
    // The addresses of every ShowItems call, in order.
    const QStringList &shownItems() const { return m_shown; }

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId);

signals:
    void itemsShown();

private:
    QDBusConnection m_bus;
    QStringList m_shown;
};

} // namespace halvorane::test
