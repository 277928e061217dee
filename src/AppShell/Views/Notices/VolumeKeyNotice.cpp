/*
 * Says why the volume keys don't work now, in a form chosen by the edition at construction.
 * Outside the store edition a VolumeKeyHolderView draws its own lines and buttons; in the store
 * edition there is no holder, and this view draws labels itself. Router signals lead to render(),
 * which gets the texts from lines() and shows either the holder or its own labels.
 */
#include "AppShell/Views/Notices/VolumeKeyNotice.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/VolumeKeyHolderView.h"
#include "AppShell/VolumeKeyRouter.h"

#include <QVBoxLayout>

namespace halvorane {

VolumeKeyNotice::VolumeKeyNotice(VolumeKeyRouter &router, QString appName, std::function<void()> beforeOpeningSettings,
                                 QWidget *parent)
    : QWidget(parent), m_router(router), m_appName(std::move(appName)),
      m_beforeOpeningSettings(std::move(beforeOpeningSettings)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // After this the edition isn't asked again: a null m_holder is what marks the store edition in
    // the other methods.
    if (!EditionInfo::isAppStore(m_router.environment().edition)) {
        // The keys are taken by a grab: what holds them and how to free them is the desktop's.
        m_holder = new VolumeKeyHolderView(m_router, m_appName,
                                           {tvFont(TVTextStyle::caption), TVPalette::secondaryText(), true}, this);
        m_holder->beforeFreeing = [this] {
            // The callback may be empty, and calling an empty std::function throws.
            if (m_beforeOpeningSettings)
                m_beforeOpeningSettings();
        };
        m_layout->addWidget(m_holder);
    }
    // These connections come after the holder's own to the same signals, so the holder redraws
    // first. Its redraw sets its own visibility, and render() here then has the last word, for
    // instance hiding it while the tap is off though it still has a line about removed bindings.
    connect(&m_router, &VolumeKeyRouter::routeChanged, this, &VolumeKeyNotice::render);
    connect(&m_router, &VolumeKeyRouter::removedDesktopVolumeKeysChanged, this, &VolumeKeyNotice::render);
    render();
}

QStringList VolumeKeyNotice::lines() const {
    // With the tap off, its single line replaces everything the holder would say.
    if (m_holder)
        return m_router.route() == VolumeKeyRoute::eventTapOff ? QStringList{tapOffLine()} : m_holder->lines();
    switch (m_router.route()) {
    case VolumeKeyRoute::noPermission:
        return {m_router.followsSoundOutput() ? VolumeKeyHolderView::noSoundServerLine(m_appName)
                                              : unheardKeysLine(m_appName)};
    case VolumeKeyRoute::eventTapOff: return {tapOffLine()};
    // The remaining routes need no explanation, and the empty list hides the whole notice.
    default: return {};
    }
}

QString VolumeKeyNotice::tapOffLine() const {
    return QStringLiteral("The volume keys aren't active. Quit and reopen ") + m_appName + QStringLiteral(".");
}

QString VolumeKeyNotice::unheardKeysLine(const QString &appName) {
    return appName + QStringLiteral(" can't hear the volume keys: this display has no XInput extension.");
}

// Null in the store edition, and also while the holder shows no button; a redraw of the holder
// replaces the button, so the pointer isn't for keeping.
TVButton *VolumeKeyNotice::settingsButton() const { return m_holder ? m_holder->freeButton() : nullptr; }

void VolumeKeyNotice::render() {
    // Only the lines of the store edition and the tap-off line are drawn here; the holder view
    // draws its own.
    for (QWidget *own : std::as_const(m_own)) {
        // Hidden and detached at once so that old labels don't show beside the new ones; the
        // deletion itself waits for the event loop.
        own->hide();
        own->setParent(nullptr);
        own->deleteLater();
    }
    m_own.clear();
    const QStringList texts = lines();
    // True in the store edition for every route, otherwise only while the tap is off.
    const bool ownLines = !m_holder || m_router.route() == VolumeKeyRoute::eventTapOff;
    if (m_holder)
        m_holder->setVisible(!ownLines && !texts.isEmpty());
    if (ownLines) {
        for (const QString &text : texts) {
            auto *label = new TVLabel(text, TVPalette::secondaryText(), this);
            label->setFont(tvFont(TVTextStyle::caption));
            label->setWordWrap(true);
            m_layout->addWidget(label);
            m_own.append(label);
        }
    }
    // An empty notice is hidden as a whole, so that a surrounding layout gives it no space.
    setVisible(!texts.isEmpty());
}

} // namespace halvorane
