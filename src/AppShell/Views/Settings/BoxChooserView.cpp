/*
 * Lets the user pair with an Android TV box and shows the one chosen. A pairing has two steps with
 * the store between them: pairBox() starts it, the store's pairing name makes render() swap the
 * list for the code field, and submitBoxCode() sends the code back. Both steps run as coroutines
 * that hold the busy flag until the store has answered. The card keeps no copy of the box: it
 * follows the store's selection and creates or drops the chooser to match.
 */
#include "AppShell/Views/Settings/BoxChooserView.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "CoreKit/DetachedTask.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace halvorane {

namespace {

// The desktop's own orange, for problems.
constexpr TVDynamicColor systemOrange(0xFF9F0A, 0xFF9500);

TVLabel *wrapping(const QString &text, const TVDynamicColor &color) {
    auto *label = new TVLabel(text, color);
    label->setWordWrap(true);
    return label;
}

std::unique_ptr<TVDiscovery> networkDiscovery() { return std::make_unique<TVDiscovery>(); }

} // namespace

// Members are initialised in the order they are declared, so m_devices must stay declared before
// m_deviceRows, whose layout is built on it. An empty makeDiscovery can't be called, so the
// network's discovery takes its place.
BoxChooserView::BoxChooserView(BoxStore &boxStore, std::function<void()> onDone, MakeDiscovery makeDiscovery,
                               QWidget *parent)
    : QWidget(parent), m_store(boxStore), m_onDone(std::move(onDone)),
      m_discovery(makeDiscovery ? makeDiscovery() : networkDiscovery()), m_codeSection(new QWidget),
      m_codeHeadline(wrapping(QString(), TVPalette::text())), m_code(new TVTextField(QStringLiteral("Code"))),
      m_pairCode(new TVButton(QStringLiteral("Pair"))), m_choosing(new QWidget),
      m_problem(wrapping(QString(), systemOrange)),
      m_searching(new TVLabel(QStringLiteral("Searching for Android TV devices…"), TVPalette::secondaryText())),
      m_devices(new QWidget), m_deviceRows(tvColumn(m_devices, 8)),
      m_address(new TVTextField(QStringLiteral("Address, e.g. 192.168.1.20"))),
      m_useAddress(new TVButton(QStringLiteral("Use Address"))),
      m_connecting(new TVLabel(QStringLiteral("Connecting…"), TVPalette::secondaryText())),
      m_failure(wrapping(QString(), TVPalette::red())), m_cancel(new TVButton(QStringLiteral("Cancel"))) {
    m_codeHeadline->setFont(tvFont(TVTextStyle::headline));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixelSize(TVTextStyle::body));
    m_code->setFont(mono);
    m_code->setFixedWidth(120);
    auto *codeRow = new QWidget;
    auto *codeRowLayout = tvRow(codeRow, 8);
    codeRowLayout->addWidget(m_code);
    codeRowLayout->addWidget(m_pairCode);
    codeRowLayout->addStretch(1);
    auto *codeLayout = tvColumn(m_codeSection, 6);
    codeLayout->addWidget(m_codeHeadline);
    codeLayout->addWidget(codeRow);

    auto *addressRow = new QWidget;
    auto *addressLayout = tvRow(addressRow, 8);
    addressLayout->addWidget(m_address, 1);
    addressLayout->addWidget(m_useAddress);
    auto *choosingLayout = tvColumn(m_choosing, 8);
    choosingLayout->addWidget(m_problem);
    choosingLayout->addWidget(m_searching);
    choosingLayout->addWidget(m_devices);
    choosingLayout->addWidget(addressRow);

    auto *layout = tvColumn(this, 8);
    layout->addWidget(m_codeSection);
    layout->addWidget(m_choosing);
    layout->addWidget(m_connecting);
    layout->addWidget(m_failure);
    layout->addWidget(m_cancel, 0, Qt::AlignLeft);

    const auto useAddress = [this] {
        if (!m_address->text().isEmpty())
            pairBox(m_address->text(), m_address->text(), std::nullopt);
    };
    connect(m_useAddress, &QAbstractButton::clicked, this, useAddress);
    connect(m_address, &QLineEdit::returnPressed, this, useAddress);
    connect(m_address, &QLineEdit::textChanged, this, &BoxChooserView::render);
    connect(m_pairCode, &QAbstractButton::clicked, this, &BoxChooserView::submitBoxCode);
    connect(m_code, &QLineEdit::returnPressed, this, &BoxChooserView::submitBoxCode);
    connect(m_code, &QLineEdit::textChanged, this, &BoxChooserView::render);
    connect(m_cancel, &QAbstractButton::clicked, this, &BoxChooserView::cancel);
    connect(&m_store, &BoxStore::pairingNameChanged, this, &BoxChooserView::render);
    connect(&m_store, &BoxStore::pairingProblemChanged, this, &BoxChooserView::render);
    connect(m_discovery.get(), &TVDiscovery::problemChanged, this, &BoxChooserView::render);
    connect(m_discovery.get(), &TVDiscovery::bonjourDevicesChanged, this, &BoxChooserView::renderDevices);
    render();
    renderDevices();
}

// Repeats hideEvent()'s work for a view destroyed without being hidden first. In the destructor's
// body the members and child widgets still exist, should one of these calls send a signal that
// leads to render().
BoxChooserView::~BoxChooserView() {
    m_discovery->stopDiscovery();
    m_store.cancelPairing();
}

// Counts characters by their boundaries, not by QChar: the finder starts at 0, each further
// boundary closes one character, and -1 ends the loop. "12AB" gives 4 and is incomplete, empty
// text gives 0, and a letter with a combining accent counts once though it takes two QChars.
bool BoxChooserView::isCompleteCode(const QString &code) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, code);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count == 6;
}

void BoxChooserView::showEvent(QShowEvent *event) {
    m_discovery->startDiscovery();
    QWidget::showEvent(event);
}

void BoxChooserView::hideEvent(QHideEvent *event) {
    // A pairing left half-way is ended with the view.
    m_discovery->stopDiscovery();
    m_store.cancelPairing();
    QWidget::hideEvent(event);
}

void BoxChooserView::pairBox(const QString &name, const QString &host, const std::optional<QString> &bonjourName) {
    if (m_isBusy)
        return;
    startDetached(this, &BoxChooserView::startPairing, name, host, bonjourName);
}

// Takes its arguments by value because the coroutine can outlast the call, while pairBox() only
// holds references. Busy is set before the wait, so that a second request is turned away in the
// meantime.
QCoro::Task<> BoxChooserView::startPairing(QString name, QString host, std::optional<QString> bonjourName) {
    QPointer self(this);
    setBusy(true);
    m_message.clear();
    m_code->clear();
    BoxStore *store = &m_store;
    // The view can be destroyed while the store works, for instance after Cancel in the card, so
    // no member may be touched after the wait until the pointer has been checked.
    const std::optional<QString> failure = co_await store->startPairing(name, host, bonjourName);
    if (!self)
        co_return;
    // Set before setBusy(), whose render() shows it.
    m_message = failure.value_or(QString());
    setBusy(false);
}

// The same two conditions disable the Pair button in render(), but Return in the code field gets
// here regardless of the button.
void BoxChooserView::submitBoxCode() {
    if (!isCompleteCode(m_code->text()) || m_isBusy)
        return;
    startDetached(this, &BoxChooserView::finishPairing, m_code->text());
}

QCoro::Task<> BoxChooserView::finishPairing(QString code) {
    QPointer self(this);
    setBusy(true);
    m_message.clear();
    BoxStore *store = &m_store;
    const std::optional<QString> failure = co_await store->finishPairing(code);
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        m_message = *failure;
        render();
        co_return;
    }
    // Comes last because the callback may take the view away, as the card's does.
    if (m_onDone)
        m_onDone();
}

void BoxChooserView::cancel() {
    m_store.cancelPairing();
    if (m_onDone)
        m_onDone();
}

// The device rows are rebuilt too, since a row's Pair button takes its enabled state from the flag
// only when it is made.
void BoxChooserView::setBusy(bool busy) {
    m_isBusy = busy;
    render();
    renderDevices();
}

void BoxChooserView::renderDevices() {
    // takeAt() only detaches an item from the layout, so the row's widget and the item are deleted
    // separately. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *item = m_deviceRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<TVDiscovery::Device> boxes = m_discovery->discoveredBoxes();
    for (const TVDiscovery::Device &box : boxes) {
        auto *line = new QWidget;
        line->setObjectName(box.id());
        auto *layout = tvRow(line, 8);
        layout->addWidget(new TVLabel(box.name, TVPalette::text()));
        layout->addWidget(new TVLabel(box.host.value_or(QStringLiteral("resolving…")), TVPalette::secondaryText()));
        layout->addStretch(1);
        // Without a host there is nothing to connect to, so the row has no button until a later
        // change signal rebuilds it with an address.
        if (box.host) {
            auto *pair = new TVButton(QStringLiteral("Pair"));
            pair->setObjectName(box.name);
            pair->setEnabled(!m_isBusy);
            connect(pair, &QAbstractButton::clicked, this,
                    [this, box] { pairBox(box.name, *box.host, box.bonjourName); });
            layout->addWidget(pair);
        }
        m_deviceRows->addWidget(line);
    }
    m_devices->setVisible(!boxes.isEmpty());
    m_searching->setVisible(boxes.isEmpty());
}

void BoxChooserView::render() {
    const std::optional<QString> &pairingName = m_store.pairingName();
    // Read before setVisible() changes it. Only the step from hidden to shown moves the focus;
    // later renders, such as the one after each character typed, leave the keyboard where it is.
    const bool codeAppears = pairingName && m_codeSection->isHidden();
    m_codeSection->setVisible(pairingName.has_value());
    m_choosing->setVisible(!pairingName);
    // The code field takes the keyboard from the address field it replaces: what the user types
    // next is the code the TV shows.
    if (codeAppears)
        m_code->setFocus(Qt::OtherFocusReason);
    if (pairingName)
        m_codeHeadline->setText(QStringLiteral("Type the code shown on the TV that ") + *pairingName +
                                QStringLiteral(" is connected to."));
    m_pairCode->setEnabled(isCompleteCode(m_code->text()) && !m_isBusy);

    // The store's problem goes before the discovery's. This line sits in the choosing section and
    // is out of sight while a code is asked for; m_failure sits outside it and can show in both
    // states.
    const std::optional<QString> problem = m_store.pairingProblem() ? m_store.pairingProblem() : m_discovery->problem();
    m_problem->setText(problem.value_or(QString()));
    m_problem->setVisible(problem.has_value());
    m_useAddress->setEnabled(!m_address->text().isEmpty() && !m_isBusy);

    m_connecting->setVisible(m_isBusy);
    m_failure->setText(m_message);
    m_failure->setVisible(!m_isBusy && !m_message.isEmpty());
}

QStringList BoxChooserView::shownLines() const {
    QStringList lines;
    for (const QLabel *label : findChildren<QLabel *>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            lines << label->text();
    return lines;
}

// Matches the object name renderDevices() gives the button. If two boxes share a name, the first
// one found is returned. The pointer lasts only until the rows are next rebuilt.
TVButton *BoxChooserView::pairButton(const QString &deviceName) const {
    for (TVButton *button : m_devices->findChildren<TVButton *>())
        if (button->objectName() == deviceName)
            return button;
    return nullptr;
}

BoxCard::BoxCard(BoxStore &boxStore, BoxChooserView::MakeDiscovery makeDiscovery, QWidget *parent)
    : QWidget(parent), m_store(boxStore), m_makeDiscovery(std::move(makeDiscovery)), m_boxRow(nullptr),
      m_boxName(new TVLabel(QString(), TVPalette::text())), m_remove(new TVButton(QStringLiteral("Remove"))),
      m_addRow(nullptr), m_add(new TVButton(QStringLiteral("Add…"))) {
    const auto labels = [](TVLabel *title, const QString &detail) {
        return TVRow::twoLineLabel(title, tvWrappingLabel(detail, TVTextStyle::callout, TVPalette::secondaryText()));
    };
    m_boxRow = new TVRow(labels(m_boxName, QStringLiteral("What you type in remote mode (Tab) goes to this box too.")),
                         m_remove);
    m_addRow = new TVRow(labels(new TVLabel(QStringLiteral("Android TV box on your TV"), TVPalette::text()),
                                QStringLiteral("Lets the keyboard type into the box's text fields.")),
                         m_add);
    auto *content = new QWidget;
    m_content = tvColumn(content, 0);
    m_content->addWidget(m_boxRow);
    m_content->addWidget(m_addRow);
    auto *layout = tvColumn(this, 0);
    layout->addWidget(new TVCard(QStringLiteral("Box"), QStringLiteral("tv.and.mediabox"), content));

    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_store.forget(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { setShowsBoxChooser(true); });
    connect(&m_store, &BoxStore::selectedChanged, this, &BoxCard::render);
    render();
}

void BoxCard::setShowsBoxChooser(bool shows) {
    m_showsBoxChooser = shows;
    render();
}

// A chosen box wins whatever m_showsBoxChooser says; without one, the flag decides between the
// chooser and the "Add…" row. An existing chooser is kept across calls, so a repeated render
// doesn't lose a typed address.
void BoxCard::render() {
    const std::optional<BoxStore::Box> &box = m_store.selected();
    const bool chooser = !box && m_showsBoxChooser;
    if (chooser && !m_chooser) {
        m_chooser = new BoxChooserView(
            m_store, [this] { setShowsBoxChooser(false); }, m_makeDiscovery);
        m_content->addWidget(m_chooser);
        m_chooser->show();
    } else if (!chooser && m_chooser) {
        // Gone once its own click has been handled.
        m_chooser->hide();
        m_chooser->deleteLater();
        m_chooser = nullptr;
    }
    if (box)
        m_boxName->setText(box->name);
    m_boxRow->setVisible(box.has_value());
    m_addRow->setVisible(!box && !m_showsBoxChooser);
}

} // namespace halvorane
