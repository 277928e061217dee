#include "AppShell/Views/Setup/SetupView.h"

#include "AppShell/AppServices.h"
#include "AppShell/CECSupport.h"
#include "AppShell/LoginItem.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "AppShell/Views/Notices/VolumeKeyHolderView.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/Views/Notices/WindowNotices.h"
#include "AppShell/Views/Support/CompatibilityReportWindow.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/LogChannel.h"
#include "Platform/LoginItems.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvorane {

namespace {

constexpr int viewWidth = 520;
constexpr int viewHeight = 540;
constexpr int pageSpacing = 12;
constexpr int stepCount = 4;

QFont headlineFont() { return tvFont(TVTextStyle::body, QFont::DemiBold); }
QFont captionFont() { return tvFont(TVTextStyle::caption); }

TVLabel *text(const QString &shown, QWidget *parent, const TVDynamicColor &color = TVPalette::text()) {
    auto *label = new TVLabel(shown, color, parent);
    label->setWordWrap(true);
    label->setFont(tvFont(TVTextStyle::body));
    return label;
}

TVLabel *caption(const QString &shown, QWidget *parent) {
    TVLabel *label = text(shown, parent, TVPalette::secondaryText());
    label->setFont(captionFont());
    return label;
}

// A symbol beside a text, both in one colour.
QWidget *symbolLabel(const QString &symbol, TVLabel *label, const TVDynamicColor &color, QWidget *parent) {
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label->setParent(line);
    layout->addWidget(new TVSymbolLabel(symbol, 15, color, line));
    layout->addWidget(label, 1);
    return line;
}

QVBoxLayout *pageLayout(QWidget *page) {
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pageSpacing);
    return layout;
}

TVButton *pageButtonMade(const QString &title, QWidget *parent) {
    auto *button = new TVButton(title, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// One dot per step, the current one green.
class StepDots : public QWidget {
public:
    StepDots(SetupView::Step current, QWidget *parent) : QWidget(parent), m_current(current) {
        setFixedSize(stepCount * 9 + (stepCount - 1) * 6, 9);
        setAccessibleName(QString());
    }
    void setCurrent(SetupView::Step current) {
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < stepCount; ++i) {
            painter.setBrush((i == int(m_current) ? TVPalette::green() : TVPalette::track()).resolve(this));
            painter.drawEllipse(QRectF(i * 15, 0, 9, 9));
        }
    }

private:
    SetupView::Step m_current;
};

WindowNotices &windowNotices() {
    static WindowNotices notices;
    return notices;
}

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

std::optional<SetupView::Step> SetupView::fromRawValue(int raw) {
    if (raw < 0 || raw >= stepCount)
        return std::nullopt;
    return Step(raw);
}

QString SetupView::volumeLine(const TVStore::Status &status) {
    switch (status.kind()) {
    case TVStore::Status::Kind::reachable: {
        QString line = status.volume() ? QStringLiteral("Volume: ") + QString::number(*status.volume())
                                       : QStringLiteral("Volume: not reported by the TV");
        if (status.muted() == true)
            line += QStringLiteral(" (muted)");
        return line;
    }
    case TVStore::Status::Kind::unreachable: return QStringLiteral("The TV isn't answering.");
    case TVStore::Status::Kind::notConfigured: return QString();
    case TVStore::Status::Kind::checking: return QStringLiteral("Checking…");
    }
    return {};
}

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
    m_stepNumber = new TVLabel(QString(), TVPalette::secondaryText(), this);
    m_stepNumber->setFont(captionFont());
    m_stepTitle = new TVLabel(QString(), TVPalette::text(), this);
    m_stepTitle->setFont(tvFont(TVTextStyle::title2, QFont::Bold));
    titles->addWidget(m_stepNumber);
    titles->addWidget(m_stepTitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_dots = new StepDots(step, this);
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
    for (auto changed : {&TVStore::selectedChanged, &TVStore::statusChanged, &TVStore::isRefusedChanged})
        connect(&store, changed, this, &SetupView::render);
    // The pages that show the permission, the HDMI-CEC hardware or the TV's features are made anew.
    connect(&m_services.keyRouter(), &VolumeKeyRouter::hasKeyTapPermissionChanged, this, [this] {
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
    showStep();
    if (m_step == Step::volumeKeys)
        m_services.keyRouter().refreshKeyTap();
    if (m_step == Step::testVolume)
        startDetached(this, &SetupView::refreshThenIdle);
}

SetupView::~SetupView() = default;

void SetupView::moveStep(int delta) {
    const std::optional<Step> target = fromRawValue(int(m_step) + delta);
    if (!target)
        return;
    if (m_step == Step::volumeKeys)
        setAwaitsVolumeKeyPermission(false);
    m_step = *target;
    LogChannel::ui().info(QStringLiteral("Setup step: ") + title(m_step));
    showStep();
    // Each showing of a page starts afresh.
    switch (m_step) {
    case Step::testVolume:
        m_volumeDidNotChange = false;
        startDetached(this, &SetupView::refreshThenIdle);
        break;
    case Step::volumeKeys: m_services.keyRouter().refreshKeyTap(); break;
    case Step::chooseTV:
    case Step::power: break;
    }
    render();
}

void SetupView::showStep() {
    m_stepNumber->setText(stepText(m_step));
    m_stepTitle->setText(title(m_step));
    static_cast<StepDots *>(m_dots)->setCurrent(m_step);
    if (m_page) {
        // From the event loop: the page's own button may be the one that moved the step.
        m_page->hide();
        m_page->deleteLater();
    }
    m_selected = nullptr;
    m_selectedText = nullptr;
    m_chooser = nullptr;
    m_volumePrompt = nullptr;
    m_volumeButtons = nullptr;
    m_volumeLine = nullptr;
    m_refused = nullptr;
    m_didNotChange = nullptr;
    m_loginSwitch = nullptr;
    switch (m_step) {
    case Step::chooseTV: m_page = buildChooseTVPage(); break;
    case Step::testVolume: m_page = buildTestVolumePage(); break;
    case Step::volumeKeys: m_page = buildVolumeKeysPage(); break;
    case Step::power: m_page = buildPowerPage(); break;
    }
    m_cardLayout->addWidget(m_page);
    m_page->show();
    buildNavigation();
    render();
    if (m_step != Step::chooseTV)
        setFocus(Qt::OtherFocusReason);
}

QWidget *SetupView::buildChooseTVPage() {
    auto *page = new QWidget(m_card);
    auto *layout = pageLayout(page);
    const QString appName = m_services.environment.appName;
    layout->addWidget(text(QStringLiteral("This computer and the TV must be on the same network. If a firewall runs on "
                                          "this computer, let it allow ") +
                               appName + QStringLiteral(" to find devices on your local network."),
                           page));
    m_selectedText = text(QString(), page, SystemColor::green());
    m_selected = symbolLabel(QStringLiteral("checkmark.circle.fill"), m_selectedText, SystemColor::green(), page);
    layout->addWidget(m_selected);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QPointer<SetupView> self(this);
    m_chooser = new TVChooserView(
        m_services.tvStore(), true,
        [self] {
            if (self)
                self->tvWasChosen();
        },
        m_dependencies.makeDiscovery);
    scroll->setWidget(m_chooser);
    m_chooser->setAutoFillBackground(false); // the scroll area fills it; the card shows through instead
    layout->addWidget(scroll, 1);
    return page;
}

QWidget *SetupView::buildTestVolumePage() {
    auto *page = new QWidget(m_card);
    auto *layout = pageLayout(page);
    m_volumePrompt = text(QString(), page);
    layout->addWidget(m_volumePrompt);

    m_volumeButtons = new QWidget(page);
    auto *buttons = new QHBoxLayout(m_volumeButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    TVButton *down = pageButtonMade(QStringLiteral("Volume \u22121"), m_volumeButtons);
    TVButton *up = pageButtonMade(QStringLiteral("Volume +1"), m_volumeButtons);
    m_volumeLine = new TVLabel(QString(), TVPalette::secondaryText(), m_volumeButtons);
    m_volumeLine->setFont(tvFont(TVTextStyle::body));
    buttons->addWidget(down);
    buttons->addWidget(up);
    buttons->addWidget(m_volumeLine, 1);
    layout->addWidget(m_volumeButtons);
    connect(down, &TVButton::clicked, this, [this] { startDetached(this, &SetupView::stepVolume, qint64(-1)); });
    connect(up, &TVButton::clicked, this, [this] { startDetached(this, &SetupView::stepVolume, qint64(+1)); });

    m_refused = text(QStringLiteral("The TV refused the command. Check the TV's device permissions and allow this "
                                    "computer (Samsung: Settings > General > External Device Manager > Device Connect "
                                    "Manager)."),
                     page, SystemColor::orange());
    layout->addWidget(m_refused);
    TVLabel *question = text(QStringLiteral("Did the TV's volume change?"), page);
    question->setFont(headlineFont());
    layout->addWidget(question);

    m_didNotChange = new QWidget(page);
    auto *help = pageLayout(m_didNotChange);
    help->addWidget(
        text(QStringLiteral("Check that the TV is on and connected to the same network as this computer, then "
                            "try again. You can also go back and choose another TV. If it still doesn't "
                            "change, this TV may not accept volume control over the network. ") +
                 m_services.environment.appName + QStringLiteral(" has been tested with Samsung TVs."),
             m_didNotChange, SystemColor::orange()));
    TVButton *report = pageButtonMade(QStringLiteral("Create Compatibility Report…"), m_didNotChange);
    help->addWidget(report, 0, Qt::AlignLeft);
    connect(report, &TVButton::clicked, this, [this] {
        if (m_dependencies.showReport)
            m_dependencies.showReport();
        else
            showCompatibilityReport(m_services);
    });
    layout->addWidget(m_didNotChange);
    layout->addStretch(1);
    return page;
}

QWidget *SetupView::buildVolumeKeysPage() {
    auto *page = new QWidget(m_card);
    auto *layout = pageLayout(page);
    const QString appName = m_services.environment.appName;
    VolumeKeyRouter &router = m_services.keyRouter();
    if (!EditionInfo::isAppStore(m_services.environment.edition)) {
        // The keys are taken by a grab: the desktop's holder of the keys says how to free them.
        layout->addWidget(text(QStringLiteral("While the TV is this computer's sound output, ") + appName +
                                   QStringLiteral(" can send your keyboard's volume and mute keys to the TV."),
                               page));
        if (router.hasKeyTapPermission())
            layout->addWidget(
                symbolLabel(QStringLiteral("checkmark.circle.fill"),
                            text(appName + QStringLiteral(" has the volume keys."), page, SystemColor::green()),
                            SystemColor::green(), page));
        auto *holder = new VolumeKeyHolderView(router, appName,
                                               {tvFont(TVTextStyle::body), TVPalette::secondaryText(), false}, page);
        holder->beforeFreeing = [this] { setAwaitsVolumeKeyPermission(true); };
        layout->addWidget(holder);
        if (!router.hasKeyTapPermission())
            layout->addWidget(caption(QStringLiteral("You can skip this and free them later."), page));
        layout->addStretch(1);
        return page;
    }
    // The store edition only listens: the desktop keeps the keys as well.
    layout->addWidget(text(QStringLiteral("While the TV is this computer's sound output, ") + appName +
                               QStringLiteral(" can send your keyboard's volume and mute keys to the TV."),
                           page));
    if (router.hasKeyTapPermission()) {
        layout->addWidget(
            symbolLabel(QStringLiteral("checkmark.circle.fill"),
                        text(appName + QStringLiteral(" hears the volume keys."), page, SystemColor::green()),
                        SystemColor::green(), page));
    } else {
        layout->addWidget(text(VolumeKeyNotice::unheardKeysLine(appName), page, TVPalette::secondaryText()));
        layout->addWidget(caption(QStringLiteral("You can skip this."), page));
    }
    layout->addWidget(caption(QStringLiteral("The desktop keeps these keys too and may show its own volume "
                                             "indicator. The TV's volume still changes."),
                              page));
    layout->addStretch(1);
    return page;
}

QWidget *SetupView::buildPowerPage() {
    auto *page = new QWidget(m_card);
    auto *layout = pageLayout(page);
    const QString appName = m_services.environment.appName;
    TVStore &store = m_services.tvStore();
    if (CECSupport::countsAsPresent(m_services.cec().hardwareCount())) {
        auto *power = new QWidget(page);
        auto *powerLayout = pageLayout(power);
        powerLayout->addWidget(
            text(QStringLiteral("If this computer has an HDMI-CEC adapter, the TV turns off when the "
                                "computer's screens sleep and back on when they wake. ") +
                     appName + QStringLiteral(" uses this too:"),
                 power));
        powerLayout->addWidget(shortcutList(power));
        powerLayout->addWidget(text(QStringLiteral("The shortcuts work even when the TV is showing something else and "
                                                   "you can't see the computer's screen."),
                                    power));
        powerLayout->addWidget(text(QStringLiteral("HDMI-CEC must be on in the TV's settings. Samsung calls it Anynet+ "
                                                   "(Settings > General > External Device Manager), LG SimpLink, Sony "
                                                   "BRAVIA Sync."),
                                    power));
        powerLayout->addWidget(
            text(QStringLiteral("Switch to Computer works when the TV is off or showing another HDMI "
                                "input. It doesn't work while the TV is showing one of its own "
                                "apps, such as YouTube."),
                 power, TVPalette::secondaryText()));
        layout->addWidget(power);
    } else {
        auto *missing = new CECMissingNotice(TVPalette::text(), page);
        missing->setFont(tvFont(TVTextStyle::body));
        layout->addWidget(missing);
        layout->addWidget(text(QStringLiteral("Volume and mute keys still work."), page));
        if (store.features().testFlag(TVFeature::remoteKeys))
            layout->addWidget(shortcutList(page));
    }
    const std::optional<TVIdentity> &selected = store.selected();
    if (selected && selected->driver == TVDriverKind::upnp && store.features().testFlag(TVFeature::inputs))
        layout->addWidget(text(QStringLiteral("The first time you switch inputs or control the TV from the keyboard, "
                                              "your TV asks to allow ") +
                                   appName + QStringLiteral(". Choose Allow with the TV remote."),
                               page));
    m_loginSwitch = new TVToggleRow(QStringLiteral("Open ") + appName + QStringLiteral(" at login"), page);
    if (!m_launchAtLogin)
        m_launchAtLogin = LoginItems::mainApp().status() == LoginItemStatus::enabled;
    m_loginSwitch->toggle()->setChecked(*m_launchAtLogin);
    connect(m_loginSwitch->toggle(), &QAbstractButton::toggled, this, &SetupView::setLaunchAtLogin);
    layout->addWidget(m_loginSwitch);
    layout->addStretch(1);
    return page;
}

QWidget *SetupView::shortcutList(QWidget *parent) const {
    auto *list = new QWidget(parent);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(12, 0, 0, 0);
    layout->setSpacing(4);
    const HotKeyActions available = m_services.availableHotKeyActions();
    const GlobalHotKeys &hotKeys = m_services.hotKeys();
    for (GlobalHotKeys::Action action : GlobalHotKeys::allActions()) {
        if (!available.contains(action))
            continue;
        layout->addWidget(text(hotKeys.displayString(action).value_or(QStringLiteral("No shortcut")) +
                                   QStringLiteral("  ") + GlobalHotKeys::title(action),
                               list));
    }
    return list;
}

void SetupView::setLaunchAtLogin(bool on) {
    LoginItem::setEnabled(on, windowNotices());
    // The switch shows what the system now says: a change that failed or waits for approval is off.
    m_launchAtLogin = LoginItems::mainApp().status() == LoginItemStatus::enabled;
    if (m_loginSwitch && m_loginSwitch->toggle()->isChecked() != *m_launchAtLogin) {
        const QSignalBlocker quiet(m_loginSwitch->toggle());
        m_loginSwitch->toggle()->setChecked(*m_launchAtLogin);
        m_loginSwitch->toggle()->update();
    }
}

void SetupView::buildNavigation() {
    for (TVButton *button : std::as_const(m_navigationButtons)) {
        button->hide();
        button->deleteLater();
    }
    m_navigationButtons.clear();
    m_defaultButton = nullptr;
    while (QLayoutItem *item = m_navigation->takeAt(0))
        delete item;

    if (m_step != Step::chooseTV)
        connect(addNavigationButton(QStringLiteral("Back"), false, false), &TVButton::clicked, this,
                [this] { moveStep(-1); });
    m_navigation->addStretch(1);
    switch (m_step) {
    case Step::chooseTV:
        connect(addNavigationButton(QStringLiteral("Continue"), true, true), &TVButton::clicked, this,
                [this] { moveStep(+1); });
        break;
    case Step::testVolume:
        connect(addNavigationButton(QStringLiteral("No"), false, false), &TVButton::clicked, this, [this] {
            m_volumeDidNotChange = true;
            LogChannel::ui().info(QStringLiteral("Setup: volume test answer=no"));
            render();
        });
        connect(addNavigationButton(QStringLiteral("Yes, Continue"), true, true), &TVButton::clicked, this, [this] {
            LogChannel::ui().info(QStringLiteral("Setup: volume test answer=yes"));
            moveStep(+1);
        });
        break;
    case Step::volumeKeys: {
        const bool granted = m_services.keyRouter().hasKeyTapPermission();
        connect(
            addNavigationButton(granted ? QStringLiteral("Continue") : QStringLiteral("Skip for Now"), granted, true),
            &TVButton::clicked, this, [this] { moveStep(+1); });
        break;
    }
    case Step::power:
        connect(addNavigationButton(QStringLiteral("Done"), true, true), &TVButton::clicked, this, [this] {
            LogChannel::ui().info(QStringLiteral("Setup: done"));
            m_close();
        });
        break;
    }
}

TVButton *SetupView::addNavigationButton(const QString &title, bool primary, bool isDefault) {
    auto *button = new TVButton(title, this);
    button->setFocusPolicy(Qt::NoFocus);
    if (primary)
        TVButtonStyle{TVPalette::text(), true, std::nullopt}.apply(button);
    m_navigation->addWidget(button);
    button->show(); // also when the view is already on screen
    m_navigationButtons.append(button);
    if (isDefault)
        m_defaultButton = button;
    return button;
}

void SetupView::render() {
    switch (m_step) {
    case Step::chooseTV: renderChooseTV(); break;
    case Step::testVolume: renderTestVolume(); break;
    case Step::volumeKeys:
    case Step::power: break;
    }
}

void SetupView::renderChooseTV() {
    const std::optional<TVIdentity> &selected = m_services.tvStore().selected();
    if (m_selected) {
        m_selected->setVisible(selected.has_value());
        if (selected)
            m_selectedText->setText(QStringLiteral("Selected: ") + selected->tvDisplayName() + QStringLiteral(" (") +
                                    selected->host + QStringLiteral(")"));
    }
    if (TVButton *next = navigationButton(QStringLiteral("Continue")))
        next->setEnabled(selected.has_value());
}

void SetupView::renderTestVolume() {
    if (!m_volumePrompt)
        return;
    TVStore &store = m_services.tvStore();
    const QString name = store.selected() ? store.selected()->tvDisplayName() : QStringLiteral("your TV");
    m_volumePrompt->setText(QStringLiteral("Press the buttons and watch the volume on ") + name + QStringLiteral("."));
    m_volumeButtons->setEnabled(!m_isBusy);
    m_volumeLine->setText(volumeLine(store.status()));
    m_refused->setVisible(store.isRefused());
    m_didNotChange->setVisible(m_volumeDidNotChange);
}

void SetupView::setBusy(bool busy) {
    m_isBusy = busy;
    render();
}

void SetupView::tvWasChosen() { startDetached(this, &SetupView::advanceAfterChoice); }

QCoro::Task<> SetupView::advanceAfterChoice() {
    QPointer<SetupView> self(this);
    TVStore *store = &m_services.tvStore();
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

QCoro::Task<> SetupView::refreshThenIdle() {
    QPointer<SetupView> self(this);
    setBusy(true);
    TVStore *store = &m_services.tvStore();
    co_await store->refreshStatus();
    if (self)
        setBusy(false);
}

QCoro::Task<> SetupView::stepVolume(qint64 step) {
    QPointer<SetupView> self(this);
    setBusy(true);
    TVStore *store = &m_services.tvStore();
    co_await store->stepTVVolume(step);
    if (self)
        setBusy(false);
}

void SetupView::setAwaitsVolumeKeyPermission(bool awaits) {
    m_services.setupResume().setAwaitsVolumeKeyPermission(awaits);
}

void SetupView::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton &&
        m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QStringList SetupView::navigationTitles() const {
    QStringList titles;
    for (const TVButton *button : m_navigationButtons)
        titles.append(button->text());
    return titles;
}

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
    for (const TVLabel *label : m_page->findChildren<TVLabel *>()) {
        bool shown = !label->text().isEmpty();
        for (const QWidget *w = label; shown && w && w != m_page; w = w->parentWidget())
            shown = !w->isHidden();
        if (shown && !(m_chooser && m_chooser->isAncestorOf(label)))
            texts.append(label->text());
    }
    return texts;
}

TVButton *SetupView::pageButton(const QString &title) const {
    if (!m_page)
        return nullptr;
    for (TVButton *button : m_page->findChildren<TVButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace halvorane
