#pragma once
// The About window: the program's icon, name, version and build, and two buttons that open the
// product's web site and privacy policy in the browser.

#include "AppShell/Views/Kit/TVContentWindow.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "CoreKit/AppEnvironment.h"

#include <QWidget>

namespace halvorane {

class TVButton;

class AboutView : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 22;
    static constexpr int iconSize = 96;

    // `gap` spaces the two buttons and, twice over, widens the content.
    AboutView(const AppEnvironment &environment, int gap, QWidget *parent = nullptr);

    // The content's width inside the padding: 450 and twice the gap.
    static int contentWidth(int gap) { return 450 + 2 * gap; }

    TVButton *websiteButton() const { return m_website; }
    TVButton *privacyPolicyButton() const { return m_privacyPolicy; }

private:
    TVButton *m_website;
    TVButton *m_privacyPolicy;
};

// Opens the address in the browser when it makes a URL; does nothing otherwise. The answer is
// not looked at, and nothing is shown or logged.
void openAboutLink(const QString &address);

class AboutWindowController : public TVContentWindow, public OwnedWindow {
    Q_OBJECT
public:
    static constexpr int gap = 10;

    // "About <app>", the view with a gap of 10, and the action run when the window closes.
    AboutWindowController(const AppEnvironment &environment, std::function<void()> onClose);

    void show() override { TVContentWindow::show(); }
};

} // namespace halvorane
