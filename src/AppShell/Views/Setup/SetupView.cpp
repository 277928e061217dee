/*
 * Runs set-up as a small state machine around m_step. moveStep() changes the step, showStep()
 * replaces the page and the navigation row to match, and render() refreshes what is already there.
 * Signals from the store lead to render(), while changes that a page reads only when it is made
 * lead to showStep() if that page is showing. A page's start() runs when its step is opened or
 * stepped to, not when the page is merely made anew. Choosing a TV takes a detour through a
 * coroutine that may move on by itself.
 */
#include "AppShell/Views/Setup/SetupView.h"

#include "AppShell/AppServices.h"
#include "AppShell/CECSupport.h"
#include "AppShell/LoginItem.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "AppShell/Views/Setup/SetupChooseTVPage.h"
#include "AppShell/Views/Setup/SetupPowerPage.h"
#include "AppShell/Views/Setup/SetupStepDots.h"
#include "AppShell/Views/Setup/SetupTestVolumePage.h"
#include "AppShell/Views/Setup/SetupVolumeKeysPage.h"
#include "AppShell/Views/Support/CompatibilityReportWindow.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/LogChannel.h"
#include "Platform/LoginItems.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace halvorane {

namespace {

constexpr int viewWidth = 520;
constexpr int viewHeight = 540;
// Must equal the number of cases in Step: the header text, the dots and the range check in
// fromRawValue() all depend on it.
constexpr int stepCount = 4;

// Steps count from 0 in the code and from 1 on screen: testVolume is 1 and gives "Step 2 of 4".
QString stepText(SetupView::Step step) { return QStringLiteral("Step %1 of %2").arg(int(step) + 1).arg(stepCount); }

} // namespace

QString SetupView::name(Step step) {
    switch (step) {
    case Step::chooseTV: return QStringLiteral("chooseTV");
    case Step::testVolume: return QStringLiteral("testVolume");
    case Step::volumeKeys: return QStringLiteral("volumeKeys");
    case Step::power: return QStringLiteral("power");
    }
    return {};
}

QString SetupView::title(Step step) {
    switch (step) {
    case Step::chooseTV: return QStringLiteral("Choose Your TV");
    case Step::testVolume: return QStringLiteral("Test the Volume");
    case Step::volumeKeys: return QStringLiteral("Volume Keys");
    case Step::power: return QStringLiteral("Power and Input");
    }
    return {};
}

// The range is checked before the cast, so -1 and 4 give no step. moveStep() relies on this to
// stop at both ends.
std::optional<SetupView::Step> SetupView::fromRawValue(int raw) {
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return Step(raw);
}

QString SetupView::volumeLine(const TVStore::Status &status) { return SetupTestVolumePage::volumeLine(status); }

SetupView::SetupView(AppServices &services, std::function<void()> close, Step step, SetupDependencies dependencies,
                     QWidget *parent)
    : QWidget(parent), m_services(services), m_close(std::move(close)), m_step(step),
      m_dependencies(std::move(dependencies)) {
    setFixedSize(viewWidth, viewHeight);
    // The view takes the keyboard itself on pages where nothing else does, so that Return reaches
    // the default button; not by Tab, so the chooser's fields keep the keyboard where they have it.
    setFocusPolicy(Qt::ClickFocus);
    TVButtonStyle{TVPalette::text(), false, std::nullopt}.apply(this);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_stepNumber = tvLabel(QString(), TVTextStyle::caption, TVPalette::secondaryText(), this);
    m_stepTitle = tvLabel(QString(), TVTextStyle::title2, TVPalette::text(), this, QFont::Bold);
    titles->addWidget(m_stepNumber);
    titles->addWidget(m_stepTitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_dots = new SetupStepDots(stepCount, int(step), this);
    header->addWidget(m_dots, 0, Qt::AlignBottom);

    m_card = new QWidget(this);
    applyCardBackground(m_card, true);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(14, 14, 14, 14);

    m_navigation = new QHBoxLayout;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(m_card, 1);
    layout->addLayout(m_navigation);

    TVStore &store = m_services.tvStore();
    // The list's type is deduced, so a signal added here must have the same pointer type as the
    // others; one with other arguments needs its own connect.
    for (auto changed : {&TVStore::selectedChanged, &TVStore::statusChanged, &TVStore::isRefusedChanged})
        connect(&store, changed, this, &SetupView::render);
    // The pages that show the permission, the HDMI-CEC hardware or the TV's features are made anew.
    connect(&m_services.keyRouter(), &VolumeKeyRouter::hasKeyTapPermissionChanged, this, [this] {
        // Only the showing page can be out of date, as the others are made when their step comes.
        if (m_step == Step::volumeKeys)
            showStep();
    });
    const auto remakePowerPage = [this] {
        if (m_step == Step::power)
            showStep();
    };
    connect(&m_services.cec(), &CECSupport::hardwareCountChanged, this, remakePowerPage);
    connect(&store, &TVStore::selectedChanged, this, remakePowerPage);
    connect(&m_services.hotKeys(), &GlobalHotKeys::hotKeysChanged, this, remakePowerPage);
    // The page has to exist before start() can be called on it, and showStep() makes it.
    showStep();
    m_page->start();
}

SetupView::~SetupView() = default;

// Gives the page only if it is of the type asked for; another step's page, or no page at all,
// gives null. The callers use this as their test for which step is showing.
template <typename Page>
Page *SetupView::shownPage() const {
    return qobject_cast<Page *>(m_page.data());
}

void SetupView::moveStep(int delta) {
    // From the first step, a delta of -1 gives raw value -1 and no target, so nothing changes; the
    // same holds for +1 from the last.
    const std::optional<Step> target = fromRawValue(int(m_step) + delta);
    if (!target)
        return;
    // Leaving the permission page in either direction ends the wait that its callback may have
    // started. This must come before m_step changes, as it asks which page is being left.
    if (m_step == Step::volumeKeys)
        setAwaitsVolumeKeyPermission(false);
    m_step = *target;
    LogChannel::ui().info(QStringLiteral("Setup step: ") + title(m_step));
    showStep();
    // Each showing of a page starts afresh.
    m_page->start();
    // showStep() rendered before start() ran; this second pass shows what start() changed right
    // away.
    render();
}

// Rebuilds everything that depends on m_step, so m_step must be set first. It also serves to
// remake the page of the same step, and for that reason does not call start().
void SetupView::showStep() {
    m_stepNumber->setText(stepText(m_step));
    m_stepTitle->setText(title(m_step));
    m_dots->setCurrent(int(m_step));
    if (m_page) {
        // From the event loop: the page's own button may be the one that moved the step.
        m_page->hide();
        m_page->deleteLater();
    }
    // The old page lives on, hidden, until the event loop deletes it, but from here m_page and the
    // lookups through it mean the new one.
    m_page = makePage();
    m_cardLayout->addWidget(m_page);
    m_page->show();
    // Comes before render(), which looks up "Continue" in this row to enable or disable it.
    buildNavigation();
    render();
    // On these pages the view takes the focus, so Return arrives in keyPressEvent(). On the first
    // step the focus is left to the chooser.
    if (m_step != Step::chooseTV)
        setFocus(Qt::OtherFocusReason);
}

// The new page belongs to the card, and showStep() puts it into the layout.
SetupPage *SetupView::makePage() {
    const QString &appName = m_services.environment.appName;
    switch (m_step) {
    case Step::chooseTV: {
        // The chooser's callback holds a guarded pointer, so a choice reported after the view is
        // gone does nothing.
        QPointer<SetupView> self(this);
        return new SetupChooseTVPage(
            m_services.tvStore(), appName, m_dependencies.makeDiscovery,
            [self] {
                if (self)
                    self->tvWasChosen();
            },
            m_card);
    }
    case Step::testVolume:
        return new SetupTestVolumePage(
            m_services.tvStore(), appName, [this] { showReport(); }, m_card);
    case Step::volumeKeys:
        return new SetupVolumeKeysPage(
            m_services.keyRouter(), m_services.environment, [this] { setAwaitsVolumeKeyPermission(true); }, m_card);
    case Step::power:
        // The sources and the login state are read here, at each making of the page, which is why
        // showStep() is enough to bring the page up to date.
        return new SetupPowerPage(
            {m_services.cec(), m_services.tvStore(), m_services.hotKeys(), m_services.availableHotKeyActions()},
            appName, launchesAtLogin(), [this](bool on) { return setLaunchAtLogin(on); }, m_card);
    }
    Q_UNREACHABLE();
}

// A caller's function takes the place of the report window; an empty one falls back to the real
// window.
void SetupView::showReport() {
    if (m_dependencies.showReport)
        m_dependencies.showReport();
    else
        showCompatibilityReport(m_services);
}

// The power page may be made several times, but the system is asked only once; later calls use the
// stored answer, which setLaunchAtLogin() renews.
bool SetupView::launchesAtLogin() {
    if (!m_launchAtLogin)
        m_launchAtLogin = LoginItems::mainApp().status() == LoginItemStatus::enabled;
    return *m_launchAtLogin;
}

bool SetupView::setLaunchAtLogin(bool on) {
    LoginItem::setEnabled(on, WindowNotices::shared());
    // The request is not taken as done: the status is read again, and any status other than
    // enabled counts as off. The power page sets its switch from this answer.
    m_launchAtLogin = LoginItems::mainApp().status() == LoginItemStatus::enabled;
    return *m_launchAtLogin;
}

void SetupView::buildNavigation() {
    // A click on one of these buttons can lead here through moveStep() and showStep(), so the
    // button may still be emitting its signal. It is hidden now and deleted later from the event
    // loop.
    for (TVButton *button : std::as_const(m_navigationButtons)) {
        button->hide();
        button->deleteLater();
    }
    m_navigationButtons.clear();
    // Cleared with the list, so Return cannot click a button that is about to be deleted.
    m_defaultButton = nullptr;
    // takeAt() hands the item over to the caller, who must delete it. This removes the stretch as
    // well; the buttons are widgets of the view and are not deleted with their items.
    while (QLayoutItem *item = m_navigation->takeAt(0))
        delete item;

    if (m_step != Step::chooseTV)
        connect(addNavigationButton(QStringLiteral("Back"), false, false), &TVButton::clicked, this,
                [this] { moveStep(-1); });
    // Pushes what follows to the right edge; "Back", where there is one, stays at the left.
    m_navigation->addStretch(1);
    switch (m_step) {
    case Step::chooseTV:
        connect(addNavigationButton(QStringLiteral("Continue"), true, true), &TVButton::clicked, this,
                [this] { moveStep(+1); });
        break;
    case Step::testVolume:
        connect(addNavigationButton(QStringLiteral("No"), false, false), &TVButton::clicked, this, [this] {
            // "No" stays on the step and only opens the page's help; going on is left to the other
            // button.
            if (auto *page = shownPage<SetupTestVolumePage>())
                page->setVolumeDidNotChange();
            LogChannel::ui().info(QStringLiteral("Setup: volume test answer=no"));
        });
        connect(addNavigationButton(QStringLiteral("Yes, Continue"), true, true), &TVButton::clicked, this, [this] {
            LogChannel::ui().info(QStringLiteral("Setup: volume test answer=yes"));
            moveStep(+1);
        });
        break;
    case Step::volumeKeys: {
        // Read once per build. A change of the permission remakes this step, so the wording
        // follows it. Without the permission the button says "Skip for Now" and loses the primary
        // look, but it is still the default.
        const bool granted = m_services.keyRouter().hasKeyTapPermission();
        connect(
            addNavigationButton(granted ? QStringLiteral("Continue") : QStringLiteral("Skip for Now"), granted, true),
            &TVButton::clicked, this, [this] { moveStep(+1); });
        break;
    }
    case Step::power:
        connect(addNavigationButton(QStringLiteral("Done"), true, true), &TVButton::clicked, this, [this] {
            LogChannel::ui().info(QStringLiteral("Setup: done"));
            // Comes last, since closing the window may take the view with it.
            m_close();
        });
        break;
    }
}

// Buttons stand in the row in the order of these calls. The primary look and the default action
// are separate: a button can answer Return without being highlighted.
TVButton *SetupView::addNavigationButton(const QString &title, bool primary, bool isDefault) {
    TVButton *button = tvButton(title, this);
    if (primary)
        TVButtonStyle{TVPalette::text(), true, std::nullopt}.apply(button);
    m_navigation->addWidget(button);
    button->show(); // also when the view is already on screen
    m_navigationButtons.append(button);
    if (isDefault)
        m_defaultButton = button;
    return button;
}

// Needs a page, so it must not run before the first showStep(). "Continue" on the first step is
// enabled only while a TV is chosen.
void SetupView::render() {
    m_page->render();
    if (m_step == Step::chooseTV)
        if (TVButton *next = navigationButton(QStringLiteral("Continue")))
            next->setEnabled(m_services.tvStore().selected().has_value());
}

void SetupView::tvWasChosen() { startDetached(this, &SetupView::advanceAfterChoice); }

// Goes on to the volume test after a choice, unless the chooser still has something to offer.
QCoro::Task<> SetupView::advanceAfterChoice() {
    QPointer<SetupView> self(this);
    TVStore *store = &m_services.tvStore();
    // The refresh comes first because canAddRemote() is read below. The view may be closed during
    // the wait, so the members are not touched until the guarded pointer has been checked.
    co_await store->refreshCanAddRemote();
    if (!self)
        co_return;
    // The chooser then offers the keyboard remote; the user goes on with "Continue".
    if (store->canAddRemote() && !store->features().testFlag(TVFeature::remoteKeys))
        co_return;
    // Only from the first step: the user may have gone on meanwhile.
    if (m_step == Step::chooseTV)
        moveStep(+1);
}

// The flag is kept with the services and not in the view, so it does not end with the window.
void SetupView::setAwaitsVolumeKeyPermission(bool awaits) {
    m_services.setupResume().setAwaitsVolumeKeyPermission(awaits);
}

void SetupView::keyPressEvent(QKeyEvent *event) {
    // A disabled default button, such as "Continue" with no TV chosen, does not use up the key;
    // the event goes on to QWidget like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton &&
        m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// False on every step but the volume test, where the page itself holds the answer.
bool SetupView::volumeDidNotChange() const {
    const auto *page = shownPage<SetupTestVolumePage>();
    return page && page->volumeDidNotChange();
}

bool SetupView::isBusy() const {
    const auto *page = shownPage<SetupTestVolumePage>();
    return page && page->isBusy();
}

TVChooserView *SetupView::chooser() const {
    const auto *page = shownPage<SetupChooseTVPage>();
    return page ? page->chooser() : nullptr;
}

TVToggleRow *SetupView::loginSwitch() const {
    const auto *page = shownPage<SetupPowerPage>();
    return page ? page->loginSwitch() : nullptr;
}

// Follows the order in which the buttons were added; the volume test gives "Back", "No", "Yes,
// Continue".
QStringList SetupView::navigationTitles() const {
    QStringList titles;
    for (const TVButton *button : m_navigationButtons)
        titles.append(button->text());
    return titles;
}

// Finds a button by its exact text. render() looks for "Continue" this way, so a change of that
// wording in buildNavigation() has to be made there too.
TVButton *SetupView::navigationButton(const QString &title) const {
    for (TVButton *button : m_navigationButtons)
        if (button->text() == title)
            return button;
    return nullptr;
}

bool SetupView::isPrimary(const TVButton *button) const { return TVButtonStyle::effective(button).isPrimary; }

QStringList SetupView::pageTexts() const {
    QStringList texts;
    if (!m_page)
        return texts;
    const TVChooserView *shownChooser = chooser();
    for (const TVLabel *label : m_page->findChildren<TVLabel *>()) {
        bool shown = !label->text().isEmpty();
        // isHidden() speaks for one widget only. A help text under a hidden container is not
        // hidden itself, so the walk checks each parent up to the page, leaving out the page's own
        // state.
        for (const QWidget *w = label; shown && w && w != m_page; w = w->parentWidget())
            shown = !w->isHidden();
        // The chooser's labels are left out, so only the texts of the page around it are given.
        if (shown && !(shownChooser && shownChooser->isAncestorOf(label)))
            texts.append(label->text());
    }
    return texts;
}

// Unlike pageTexts(), this also finds buttons that are hidden at the moment; the first match wins.
TVButton *SetupView::pageButton(const QString &title) const {
    if (!m_page)
        return nullptr;
    for (TVButton *button : m_page->findChildren<TVButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace halvorane
