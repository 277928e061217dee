/*
 * Picks one of two layouts in the constructor and fills it once, with texts that fit the
 * permission the router reports at that moment. One layout leads to a view for freeing the keys;
 * the other only tells whether they are heard. After that, start() asks the router to refresh its
 * key tap and sets no label here.
 */
#include "AppShell/Views/Setup/SetupVolumeKeysPage.h"

#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/VolumeKeyHolderView.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/VolumeKeyRouter.h"

#include <QVBoxLayout>

namespace halvorane {

namespace {

QString sendsKeysLine(const QString &appName) {
    return QStringLiteral("While the TV is this computer's sound output, ") + appName +
           QStringLiteral(" can send your keyboard's volume and mute keys to the TV.");
}

} // namespace

SetupVolumeKeysPage::SetupVolumeKeysPage(VolumeKeyRouter &router, const AppEnvironment &environment,
                                         std::function<void()> beforeFreeing, QWidget *parent)
    : SetupPage(parent), m_router(router) {
    // Either condition alone selects listening. That layout has no view that frees keys, so
    // `beforeFreeing` is not passed on.
    if (EditionInfo::isAppStore(environment.edition) || m_router.followsSoundOutput())
        buildListening(environment.appName);
    else
        buildTakingKeys(environment.appName, std::move(beforeFreeing));
}

void SetupVolumeKeysPage::start() { m_router.refreshKeyTap(); }

// The keys are taken by a grab: the desktop's holder of the keys says how to free them.
void SetupVolumeKeysPage::buildTakingKeys(const QString &appName, std::function<void()> beforeFreeing) {
    QVBoxLayout *layout = column(this);
    layout->addWidget(text(sendsKeysLine(appName), this));
    // The green line and the skip caption below exclude each other: both test this permission.
    if (m_router.hasKeyTapPermission())
        layout->addWidget(
            symbolLabel(QStringLiteral("checkmark.circle.fill"),
                        text(appName + QStringLiteral(" has the volume keys."), this, SystemColor::green()),
                        SystemColor::green(), this));
    auto *holder = new VolumeKeyHolderView(m_router, appName,
                                           {tvFont(TVTextStyle::body), TVPalette::secondaryText(), false}, this);
    // Moved along from the constructor: the page keeps no callback of its own, and the holder
    // view, its child, carries it.
    holder->beforeFreeing = std::move(beforeFreeing);
    layout->addWidget(holder);
    if (!m_router.hasKeyTapPermission())
        layout->addWidget(caption(QStringLiteral("You can skip this and free them later."), this));
    layout->addStretch(1);
}

// The store edition only listens, and where the tap follows the sound output the desktop keeps the
// keys by design: either way the desktop acts on the keys as well.
void SetupVolumeKeysPage::buildListening(const QString &appName) {
    QVBoxLayout *layout = column(this);
    layout->addWidget(text(sendsKeysLine(appName), this));
    // Both wordings are needed: the store edition can arrive with this false, while another
    // edition arrives only with it true.
    const bool follows = m_router.followsSoundOutput();
    if (m_router.hasKeyTapPermission()) {
        const QString granted =
            follows ? appName + QStringLiteral(" follows the volume steps the desktop makes on the TV's sound output.")
                    : appName + QStringLiteral(" hears the volume keys.");
        layout->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"),
                                      text(granted, this, SystemColor::green()), SystemColor::green(), this));
    } else {
        // Without permission the line depends on the source: the sound server when following the
        // output, the unheard keys otherwise.
        layout->addWidget(
            text(follows ? VolumeKeyHolderView::noSoundServerLine(appName) : VolumeKeyNotice::unheardKeysLine(appName),
                 this, TVPalette::secondaryText()));
        layout->addWidget(caption(QStringLiteral("You can skip this."), this));
    }
    layout->addWidget(caption(QStringLiteral("The desktop keeps these keys too and may show its own volume "
                                             "indicator. The TV's volume still changes."),
                              this));
    layout->addStretch(1);
}

} // namespace halvorane
