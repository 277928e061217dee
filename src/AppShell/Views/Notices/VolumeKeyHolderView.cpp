/*
 * Tells the user what keeps the volume keys away and offers the step that frees them, rebuilding
 * its labels and buttons from the router's state. The router's signals lead to render(), which
 * takes the texts from lines() and places the step's button by the step's position in that list,
 * so both must agree on the order. render() ends in followRetry(), which runs the timer that asks
 * the router to try the keys again. Button clicks act on the router, and the view redraws when the
 * router signals a change.
 */
#include "AppShell/Views/Notices/VolumeKeyHolderView.h"

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/VolumeKeyRouter.h"
#include "Platform/DesktopVolumeKeys.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// Gives an empty name for Desktop::other; holderLine() rules that desktop out before it asks.
QString holderName(Desktop desktop) {
    switch (desktop) {
    case Desktop::gnome: return QStringLiteral("GNOME");
    case Desktop::cinnamon: return QStringLiteral("Cinnamon");
    case Desktop::mate: return QStringLiteral("MATE's settings daemon");
    case Desktop::kde: return QStringLiteral("Plasma's Audio Volume");
    case Desktop::xfce: return QStringLiteral("the panel's PulseAudio Plugin");
    case Desktop::other: break;
    }
    return {};
}

// The brightness keys give an empty word, as this view speaks only of volume and mute.
QString keyWord(MediaKey key) {
    switch (key) {
    case MediaKey::volumeUp: return QStringLiteral("volume up");
    case MediaKey::volumeDown: return QStringLiteral("volume down");
    case MediaKey::mute: return QStringLiteral("mute");
    case MediaKey::brightnessUp:
    case MediaKey::brightnessDown: break;
    }
    return {};
}

} // namespace

VolumeKeyHolderView::VolumeKeyHolderView(VolumeKeyRouter &router, QString appName, Style style, QWidget *parent)
    : QWidget(parent), m_router(router), m_appName(std::move(appName)), m_style(std::move(style)),
      m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_retry.setInterval(retryInterval);
    // The connection alone starts nothing: followRetry() decides when the timer runs.
    connect(&m_retry, &QTimer::timeout, &m_router, &VolumeKeyRouter::retryKeyTap);
    connect(&m_router, &VolumeKeyRouter::routeChanged, this, &VolumeKeyHolderView::render);
    connect(&m_router, &VolumeKeyRouter::removedDesktopVolumeKeysChanged, this, &VolumeKeyHolderView::render);
    render();
}

bool VolumeKeyHolderView::keysAreHeld() const { return m_router.route() == VolumeKeyRoute::noPermission; }

QString VolumeKeyHolderView::noSoundServerLine(const QString &appName) {
    return QStringLiteral("To use your keyboard's volume keys with the TV, ") + appName +
           QStringLiteral(" follows the volume that the desktop sets on the sound output, and no sound server "
                          "(PipeWire or PulseAudio) answers now.");
}

QString VolumeKeyHolderView::holderLine() const {
    // The sound-output case comes first because nothing holds the keys from the program there,
    // whatever the desktop is.
    if (m_router.followsSoundOutput())
        return noSoundServerLine(m_appName);
    const Desktop desktop = m_router.desktop();
    if (desktop != Desktop::other)
        return QStringLiteral("To use your keyboard's volume keys with the TV, ") + m_appName +
               QStringLiteral(" has to take them from ") + holderName(desktop) +
               QStringLiteral(", which holds them now.");
    QStringList keys;
    for (MediaKey key : m_router.heldKeys())
        keys.append(keyWord(key));
    // When the router names no held keys, the sentence falls back to "Another program holds the
    // volume keys".
    return QStringLiteral("Another program holds the ") +
           (keys.isEmpty() ? QStringLiteral("volume") : joinedAsList(keys)) +
           QStringLiteral(" keys, so they don't reach ") + m_appName + QStringLiteral(".");
}

QString VolumeKeyHolderView::stepLine() const {
    if (m_router.followsSoundOutput()) // the desktop keeps the keys: nothing to free
        return {};
    switch (m_router.desktop()) {
    case Desktop::gnome:
        return QStringLiteral("GNOME's Settings can't change these keys. Remove GNOME's own bindings for them here; ") +
               m_appName + QStringLiteral(" keeps them so that you can put them back.");
    case Desktop::cinnamon:
        return QStringLiteral("In Keyboard settings, open Shortcuts > Sound and Media and remove the shortcuts of "
                              "Volume mute, Volume down and Volume up, and those under Quiet Keys.");
    case Desktop::mate:
        return QStringLiteral("In Keyboard Shortcuts, under Sound, disable Volume mute, Volume down and Volume up "
                              "and their quiet versions: click each one and press Backspace.");
    case Desktop::kde:
        return QStringLiteral("In Plasma's Shortcuts settings, under Audio Volume, remove the shortcuts of Increase "
                              "Volume, Decrease Volume and Mute.");
    case Desktop::xfce:
        return QStringLiteral("In Panel Preferences > Items, open the PulseAudio Plugin's properties and turn off "
                              "“Enable keyboard shortcuts for volume control”.");
    case Desktop::other: break;
    }
    return {};
}

// render() asks for this only when stepLine() is not empty, which excludes Desktop::other, so a
// button doesn't get an empty title.
QString VolumeKeyHolderView::freeButtonTitle() const {
    switch (m_router.desktop()) {
    case Desktop::gnome: return QStringLiteral("Remove GNOME's Volume Keys…");
    case Desktop::cinnamon: return QStringLiteral("Open Keyboard Settings");
    case Desktop::mate: return QStringLiteral("Open Keyboard Shortcuts");
    case Desktop::kde: return QStringLiteral("Open Shortcuts Settings");
    case Desktop::xfce: return QStringLiteral("Open Panel Preferences");
    case Desktop::other: break;
    }
    return {};
}

// The order is holder, step, what happens next, removed bindings. Held keys on KDE give three
// lines with the step at index 1; held keys on GNOME with its bindings removed also give three,
// but index 1 is then the waiting line. render() depends on these positions.
QStringList VolumeKeyHolderView::lines() const {
    QStringList lines;
    const bool removed = m_router.hasRemovedDesktopVolumeKeys();
    if (keysAreHeld()) {
        lines.append(holderLine());
        // GNOME's step is done once its bindings are removed: what is left is to wait or put them back.
        if (const QString step = stepLine(); !step.isEmpty() && !(removed && m_router.desktop() == Desktop::gnome))
            lines.append(step);
        lines.append(m_router.followsSoundOutput()
                         ? m_appName + QStringLiteral(" follows the sound output as soon as one answers.")
                         : m_appName + QStringLiteral(" takes the keys as soon as they are free."));
    }
    // Stands outside the held case, so the user can still put the bindings back once the program
    // has the keys.
    if (removed)
        lines.append(QStringLiteral("GNOME's own bindings for the volume keys are removed."));
    return lines;
}

TVButton *VolumeKeyHolderView::addButton(const QString &title) {
    TVButton *button = tvButton(title, this);
    // The small button is 22 high and at least 150 wide: a size hint of 120 gives max(150, 136) =
    // 150, one of 160 gives 176.
    if (m_style.smallButtons)
        TVButtonStyle{TVPalette::text(), false, QSizeF(std::max(150, button->sizeHint().width() + 16), 22)}.apply(
            button);
    m_layout->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

void VolumeKeyHolderView::render() {
    // takeAt() hands over the layout item but not its widget, so each is released separately; the
    // loop ends when the layout is empty.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // Out of the view at once, deleted later: the button being clicked may be one of them.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The old buttons are on their way to deletion; the accessors return null unless the code
    // below creates new ones.
    m_freeButton = nullptr;
    m_restoreButton = nullptr;
    const QStringList texts = lines();
    const bool held = keysAreHeld();
    const bool removed = m_router.hasRemovedDesktopVolumeKeys();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *label = new TVLabel(texts.at(i), m_style.color, this);
        label->setFont(m_style.font);
        label->setWordWrap(true);
        m_layout->addWidget(label);
        // The step's button follows the step; the restore button follows its line.
        const bool afterStep = held && i == 1 && !stepLine().isEmpty();
        // Index 1 is the step only if lines() put it there. On GNOME with its bindings removed the
        // step is left out although stepLine() still has text, so this test keeps the removal
        // button from appearing under the waiting line.
        if (afterStep && !(m_router.desktop() == Desktop::gnome && removed)) {
            m_freeButton = addButton(freeButtonTitle());
            connect(m_freeButton, &TVButton::clicked, this, &VolumeKeyHolderView::freeKeys);
        }
    }
    // The line about removed bindings is the last one in lines(), so a button added after the loop
    // lands right below it.
    if (removed) {
        m_restoreButton = addButton(QStringLiteral("Restore GNOME's Volume Keys"));
        connect(m_restoreButton, &TVButton::clicked, &m_router, &VolumeKeyRouter::restoreDesktopVolumeKeys);
    }
    // Visibility is set before followRetry(), which reads it.
    setVisible(!texts.isEmpty());
    followRetry();
}

void VolumeKeyHolderView::followRetry() {
    // isVisible() is also false while a parent is hidden, so no tries are made for a view that
    // isn't shown. Starting a running timer restarts its three seconds, so a redraw postpones the
    // next try.
    if (keysAreHeld() && isVisible())
        m_retry.start();
    else
        m_retry.stop();
}

void VolumeKeyHolderView::freeKeys() {
    // Removing bindings changes the user's desktop settings, so it is confirmed first. A refusal
    // returns before beforeFreeing runs and leaves everything as it was.
    if (DesktopVolumeKeys::step(m_router.desktop()) == DesktopVolumeKeys::Step::removeBindings) {
        if (!confirmsRemoval())
            return;
        if (beforeFreeing)
            beforeFreeing();
        m_router.removeDesktopVolumeKeys();
        return;
    }
    if (beforeFreeing)
        beforeFreeing();
    m_router.openKeyTapSettings();
}

bool VolumeKeyHolderView::confirmsRemoval() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Remove GNOME's volume keys?"),
                    QStringLiteral("GNOME's own bindings for the volume and mute keys are removed so that ") +
                        m_appName + QStringLiteral(" can take the keys. ") + m_appName +
                        QStringLiteral(" keeps them: Restore GNOME's Volume Keys puts them back."),
                    QMessageBox::Cancel, window());
    // Only a click on Remove confirms; Cancel and Esc both make the function return false. Remove
    // is the default, so Return confirms. The box belongs to the window rather than to the clicked
    // button, which render() may replace while the question is open.
    QPushButton *remove = box.addButton(QStringLiteral("Remove"), QMessageBox::AcceptRole);
    box.setDefaultButton(remove);
    box.exec();
    return box.clickedButton() == remove;
}

// Coming back from the desktop's settings tries the keys at once instead of waiting for the next
// tick. The event still goes on to QWidget.
bool VolumeKeyHolderView::event(QEvent *event) {
    // The window's activation reaches each of its visible widgets.
    if (event->type() == QEvent::WindowActivate && keysAreHeld())
        m_router.retryKeyTap();
    return QWidget::event(event);
}

// Showing a parent makes this view visible without a call to render(), so the timer is started
// from here as well.
void VolumeKeyHolderView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followRetry();
}

// Likewise, hiding a parent stops the tries until the view is shown again.
void VolumeKeyHolderView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    followRetry();
}

} // namespace halvorane
