/*
 * Builds a small window that states which build is running and leads to its log file. The view
 * composes its text from the AppEnvironment once, at construction, so a later change of that
 * environment would not show. Its button calls a static method that passes the log's address to
 * the desktop. The controller puts the view in a top-level window sized by its layout and
 * remembers whether that window has been shown.
 */
#include "AppShell/Views/Support/DebugWindow.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/WindowPresentation.h"
#include "CoreKit/FileLogSink.h"
#include "Platform/Workspace.h"

#include <QVBoxLayout>

namespace halvorane {

DebugView::DebugView(const AppEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_showLog(new TVButton(QStringLiteral("Show Log in Files"))) {
    QFont font = this->font();
    font.setPixelSize(14);
    setFont(font);
    TVButtonStyle{TVPalette::text(), false, QSizeF(150, 32)}.apply(this);

    auto *line = new TVLabel(buildLine(environment), TVPalette::text());
    line->setWordWrap(true);
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(line);
    // The button was made without a parent; placing it in this layout gives it to `content`, so
    // the widget tree deletes it.
    rows->addWidget(m_showLog, 0, Qt::AlignLeft);
    connect(m_showLog, &QAbstractButton::clicked, this, &DebugView::showLogInFinder);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    layout->addWidget(new TVCard(QStringLiteral("This build"), QStringLiteral("info.circle"), content));
    setFixedWidth(viewWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString DebugView::buildLine(const AppEnvironment &environment) {
    return EditionInfo::displayName(environment.edition) + QStringLiteral(", version ") + environment.version +
           QStringLiteral(" (") + environment.build + QStringLiteral("), sandboxed: ") +
           (environment.isSandboxed ? QStringLiteral("yes") : QStringLiteral("no"));
}

void DebugView::showLogInFinder() { Workspace::shared().activateFileViewer(FileLogSink::shared().fileURL()); }

DebugWindowController::DebugWindowController(const AppEnvironment &environment, QObject *parent)
    : QObject(parent), m_window(new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                         Qt::WindowMinimizeButtonHint)) {
    m_window->setWindowTitle(environment.appName + QStringLiteral(" Debug"));
    applyTVWindowStyle(m_window);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the layout's size hint, so the user cannot resize it and it follows the
    // view's own size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new DebugView(environment));
    m_window->adjustSize();
    setWindowLevel(m_window, WindowLevel::floating);
}

// The window has no parent widget, so it is deleted here; the view goes with it as its child.
DebugWindowController::~DebugWindowController() { delete m_window; }

void DebugWindowController::show() {
    // Centring must happen once: repeating it would undo a position the user chose before closing
    // the window.
    if (!m_hasBeenShown) {
        centreWindow(m_window);
        m_hasBeenShown = true;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace halvorane
