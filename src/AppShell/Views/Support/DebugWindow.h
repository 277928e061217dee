#pragma once
// The Debug window: one card, "This build", with the edition, version, build and sandbox state,
// and a button that shows the log file in the desktop's file manager. Made once and kept; it is
// centred the first time only, so later openings leave it where the user put it.

#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "CoreKit/AppEnvironment.h"

#include <QObject>
#include <QWidget>

namespace halvorane {

class TVButton;

class DebugView : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 460;

    explicit DebugView(const AppEnvironment &environment, QWidget *parent = nullptr);

    // "<edition>, version <version> (<build>), sandboxed: <yes or no>".
    static QString buildLine(const AppEnvironment &environment);
    // Asks the file manager to show the log file selected (also when the file does not exist).
    static void showLogInFinder();

    TVButton *showLogButton() const { return m_showLog; }

private:
    TVButton *m_showLog;
};

class DebugWindowController : public QObject, public OwnedWindow {
    Q_OBJECT
public:
    explicit DebugWindowController(const AppEnvironment &environment, QObject *parent = nullptr);
    ~DebugWindowController() override;

    QWidget *window() const { return m_window; }
    bool hasBeenShown() const { return m_hasBeenShown; }
    // Centres the window the first time; then, every time, shows it in front and makes it key.
    void show() override;

private:
    bool m_hasBeenShown = false;
    QWidget *m_window;
};

} // namespace halvorane
