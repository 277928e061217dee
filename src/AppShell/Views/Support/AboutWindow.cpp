/*
 * Builds the About window's content and opens its two links. AboutWindowController makes an
 * AboutView and hands it to the base window together with the close action. The view stacks icon,
 * titles and buttons in a column of fixed width; a click reads the address from BuildSettings and
 * passes it to openAboutLink(), which decides whether there is anything to open.
 */
#include "AppShell/Views/Support/AboutWindow.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Support/BuildSettings.h"
#include "Platform/Workspace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// The icon the application reports, stretched to its square; not read by accessibility.
class AppIconView : public QWidget {
public:
    explicit AppIconView(int side, QWidget *parent = nullptr) : QWidget(parent) {
        setFixedSize(side, side);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The icon is read at each paint, so one set later appears with the next repaint; the
        // smooth hint above matters when its picture has to be scaled.
        QApplication::windowIcon().paint(&painter, rect());
    }
};

} // namespace

AboutView::AboutView(const AppEnvironment &environment, int gap, QWidget *parent)
    : QWidget(parent), m_website(new TVButton(QStringLiteral("Website"))),
      m_privacyPolicy(new TVButton(QStringLiteral("Privacy Policy"))) {
    setFont(tvFont(TVTextStyle::body));
    TVButtonStyle{TVPalette::text(), false, QSizeF(150, 32)}.apply(this);

    auto *name = new TVLabel(environment.appName, TVPalette::text());
    name->setFont(tvFont(TVTextStyle::title2, QFont::Bold));
    // Version 1.2 with build 34 reads "Version 1.2 (34)"; the label is selectable so that the user
    // can copy it.
    auto *version = new TVSelectableLabel(QStringLiteral("Version ") + environment.version + QStringLiteral(" (") +
                                              environment.build + u')',
                                          TVPalette::secondaryText());
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(name, 0, Qt::AlignHCenter);
    titles->addWidget(version, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(gap);
    // Equal stretches on both sides keep the pair of buttons centred.
    buttons->addStretch(1);
    buttons->addWidget(m_website);
    buttons->addWidget(m_privacyPolicy);
    buttons->addStretch(1);
    connect(m_website, &QAbstractButton::clicked, this, [] { openAboutLink(BuildSettings::websiteAddress()); });
    connect(m_privacyPolicy, &QAbstractButton::clicked, this,
            [] { openAboutLink(BuildSettings::privacyPolicyAddress()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(14);
    layout->addWidget(new AppIconView(iconSize), 0, Qt::AlignHCenter);
    layout->addLayout(titles);
    layout->addLayout(buttons);
    // The padding comes on top of the content's width: with a gap of 10 that is 450 + 20 + 44 =
    // 514.
    setFixedWidth(contentWidth(gap) + 2 * padding);
}

void openAboutLink(const QString &address) {
    // Strict parsing refuses a malformed address instead of repairing it: a bare space in the path
    // makes the URL invalid rather than being percent-encoded.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty())
        Workspace::shared().openURL(url);
}

// The gap is a static constant, so it can be read here before the object itself is built.
AboutWindowController::AboutWindowController(const AppEnvironment &environment, std::function<void()> onClose)
    : TVContentWindow(QStringLiteral("About ") + environment.appName, new AboutView(environment, gap),
                      std::move(onClose)) {}

} // namespace halvorane
