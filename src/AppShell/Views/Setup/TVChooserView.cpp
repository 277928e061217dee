/*
 * Redraws the chooser from the current state of the store and of its own discovery: their signals
 * and the view's setters all lead to render(). Choosing, submitting and adding a remote take one
 * path: a guard on m_isBusy, startBusy(), then a detached coroutine that awaits the store, lowers
 * the flag and reports the outcome. An approval on the TV is not completed by an action here, so
 * followPendingPairing() detects its end by comparing the last pending pairing with the present
 * one. Device rows are kept by id between updates.
 */
#include "AppShell/Views/Setup/TVChooserView.h"

#include "AppShell/Views/Kit/SystemSymbol.h"
#include "AppShell/Views/Kit/TVBusyIndicator.h"
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVLayout.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Kit/TVTextField.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "AppShell/Views/Setup/TVChooserControls.h"
#include "AppShell/Views/Setup/TVPairingPanel.h"
#include "CoreKit/DetachedTask.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace halvorane {

using namespace chooser;

namespace {

// The fallback for a caller that passes no `makeDiscovery`.
std::unique_ptr<TVDiscovery> systemDiscovery() { return std::make_unique<TVDiscovery>(); }

// Not hidden, nor any of its parents up to `root` (a widget made after its window is shown is not
// visible until the event loop shows it).
bool isShownIn(const QWidget *widget, const QWidget *root) {
    // `root` itself is not tested, so a view that is hidden as a whole still tells which of its
    // controls it would show.
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
        if (w->isHidden())
            return false;
    return true;
}

QString chooseFailure(const QString &text) { return QStringLiteral("This device didn't answer as a TV: ") + text; }

} // namespace

// One device of the list, kept by the device's id while the list changes.
struct TVChooserView::DeviceRow {
    // These are plain pointers: the widgets belong to the view through their Qt parents, so
    // erasing a row from m_rows does not delete them.
    QWidget *widget;
    TVLabel *name;
    TVLabel *host;
    TVSymbolLabel *check;
    TVButton *choose;
    // Replaced at each renderRows(), so "Choose" acts on the address known at the click, not the
    // one the row was made with.
    TVDiscovery::Device device;
};

TVChooserView::TVChooserView(TVStore &tvStore, bool searchesOnAppear, std::function<void()> onChosen,
                             MakeDiscovery makeDiscovery, QWidget *parent)
    : QWidget(parent), m_store(tvStore), m_searchesOnAppear(searchesOnAppear), m_onChosen(std::move(onChosen)),
      m_discovery(makeDiscovery ? makeDiscovery() : systemDiscovery()), m_lastPending(tvStore.pendingPairing()) {
    // The starting point for followSelection(): recorded before the signals are connected, so a
    // later change that keeps the same TV is not taken for a new one.
    if (tvStore.selected())
        m_lastUdn = tvStore.selected()->udn;
    // render() dereferences the widgets made here, so this comes before the store and discovery
    // signals are connected to it.
    build();
    connect(&m_store, &TVStore::pendingPairingChanged, this, &TVChooserView::followPendingPairing);
    connect(&m_store, &TVStore::selectedChanged, this, &TVChooserView::followSelection);
    for (auto changed : {&TVStore::pairingProblemChanged, &TVStore::canAddRemoteChanged})
        connect(&m_store, changed, this, &TVChooserView::render);
    for (auto changed : {&TVDiscovery::isRunningChanged, &TVDiscovery::problemChanged,
                         &TVDiscovery::bonjourDevicesChanged, &TVDiscovery::ssdpDevicesChanged})
        connect(m_discovery.get(), changed, this, &TVChooserView::render);
    render();
}

// Runs while the members still exist, so a signal raised by stopping still finds the widgets that
// render() uses.
TVChooserView::~TVChooserView() { m_discovery->stopDiscovery(); }

void TVChooserView::build() {
    auto *layout = tvColumn(this, spacing);

    m_pairing = new TVPairingPanel(this);
    layout->addWidget(m_pairing);
    connect(m_pairing, &TVPairingPanel::edited, this, &TVChooserView::render);
    connect(m_pairing, &TVPairingPanel::submitted, this, &TVChooserView::submit);
    // The kind of pairing decides whether its Cancel also clears the status line; the message goes
    // first, then the store is asked to cancel.
    connect(m_pairing, &TVPairingPanel::cancelled, this, [this](bool clearsMessage) {
        if (clearsMessage)
            setMessage(QString());
        cancelPairing();
    });
    connect(m_pairing, &TVPairingPanel::insteadChosen, this, &TVChooserView::useAndroidTVRemoteInstead);

    layout->addWidget(buildRemoteArea());
    layout->addWidget(buildSearchRow());
    m_discoveryProblem = tvWrappingLabel(QString(), TVTextStyle::body, SystemColor::orange(), this);
    layout->addWidget(m_discoveryProblem);
    // Starts empty and belongs to renderRows(). Being a layout of its own, it lets rows be taken
    // out and added again without moving the widgets above and below.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(spacing);
    layout->addLayout(m_rowsLayout);
    layout->addWidget(buildAddressRow());
    m_status = tvWrappingLabel(QString(), TVTextStyle::body, TVPalette::secondaryText(), this);
    layout->addWidget(m_status);
    layout->addStretch(1); // the view keeps to the top of whatever height it is given
}

QWidget *TVChooserView::buildRemoteArea() {
    // Both rows are made once, and render() shows at most one of them: offering the remote
    // requires that the TV does not have it yet.
    auto *area = new QWidget(this);
    auto *layout = tvColumn(area, spacing);
    m_removeRow = new QWidget(area);
    auto *removeLine = tvRow(m_removeRow, spacing);
    m_removeText = tvWrappingLabel(QString(), TVTextStyle::body, TVPalette::text(), m_removeRow);
    m_removeRemote = tvButton(QStringLiteral("Remove Keyboard Remote"), m_removeRow);
    removeLine->addWidget(m_removeText, 1);
    removeLine->addWidget(m_removeRemote);
    m_addRow = new QWidget(area);
    auto *addStack = tvColumn(m_addRow, sectionSpacing);
    m_addText = tvWrappingLabel(QString(), TVTextStyle::body, TVPalette::text(), m_addRow);
    m_addRemote = tvButton(QStringLiteral("Add Keyboard Remote…"), m_addRow);
    addStack->addWidget(m_addText);
    addStack->addWidget(m_addRemote, 0, Qt::AlignLeft);
    m_remoteDivider = new Divider(area);
    layout->addWidget(m_removeRow);
    layout->addWidget(m_addRow);
    layout->addWidget(m_remoteDivider);
    // Removal goes straight to the store: it raises no busy flag and puts nothing in the status
    // line.
    connect(m_removeRemote, &TVButton::clicked, this,
            [this] { startDetached(&m_store, &TVStore::removeKeyboardRemote); });
    connect(m_addRemote, &TVButton::clicked, this, &TVChooserView::addKeyboardRemote);
    return area;
}

QWidget *TVChooserView::buildSearchRow() {
    auto *search = new QWidget(this);
    auto *line = tvRow(search, spacing);
    // Untitled until render() names it after the discovery's state.
    m_search = tvButton(QString(), search);
    m_searching = new TVBusyIndicator(search);
    m_searchingText = tvLabel(QStringLiteral("Searching…"), TVTextStyle::body, TVPalette::secondaryText(), search);
    line->addWidget(m_search);
    line->addWidget(m_searching);
    line->addWidget(m_searchingText);
    line->addStretch(1);
    // The discovery itself is asked, not the button's title, so the click acts on the real state
    // even if the search has ended by itself.
    connect(m_search, &TVButton::clicked, this, [this] {
        if (m_discovery->isRunning())
            m_discovery->stopDiscovery();
        else
            m_discovery->startDiscovery();
    });
    return search;
}

QWidget *TVChooserView::buildAddressRow() {
    auto *address = new QWidget(this);
    auto *line = tvRow(address, spacing);
    m_addressField = new TVTextField(QStringLiteral("Address, e.g. 192.168.1.20"), address);
    m_addressField->setFixedWidth(220);
    m_useAddress = tvButton(QStringLiteral("Use Address"), address);
    line->addWidget(m_addressField);
    line->addWidget(m_useAddress);
    line->addStretch(1);
    // A typed address has no Bonjour name. Return reaches this even while the button is disabled,
    // which is why choose() tests for an empty host and for busy again.
    const auto useAddress = [this] { choose(m_addressField->text(), std::nullopt); };
    connect(m_addressField, &QLineEdit::textChanged, this, &TVChooserView::render);
    connect(m_addressField, &QLineEdit::returnPressed, this, useAddress);
    connect(m_useAddress, &TVButton::clicked, this, useAddress);
    return address;
}

// Can run at any time and several times for one action: startBusy() alone causes two runs. It must
// not change the text of an input field, since textChanged of the address field and of the pairing
// fields leads back here.
void TVChooserView::render() {
    const std::optional<TVStore::PendingPairing> &pending = m_store.pendingPairing();
    const std::optional<TVIdentity> &selected = m_store.selected();

    m_pairing->render(pending, m_store.pairingProblem(), m_isBusy);

    // A pending pairing hides the whole area, whatever the chosen TV has. The later conditions
    // start with this one, which also guards the dereference of `selected`: with a pairing
    // pending, all three come out false and the divider goes too.
    const bool remoteAreaShown = !pending && selected;
    const bool hasRemote = remoteAreaShown && selected->androidRemote;
    const bool offersRemote = remoteAreaShown && !hasRemote && m_store.canAddRemote();
    m_removeRow->setVisible(hasRemote);
    m_addRow->setVisible(offersRemote);
    m_remoteDivider->setVisible(hasRemote || offersRemote);
    if (selected) {
        const QString name = selected->tvDisplayName();
        m_removeText->setText(QStringLiteral("The keyboard can control ") + name + QLatin1Char('.'));
        // A TV that already takes remote keys is offered the remote as a substitute; for one that
        // doesn't, it is a new ability.
        m_addText->setText(
            m_store.features().testFlag(TVFeature::remoteKeys)
                ? name + QStringLiteral(" also has the Google TV remote. Add it if the remote keys don't work on ") +
                      QStringLiteral("this TV.")
                : name + QStringLiteral(" also has the Google TV remote: the keyboard can move around its menus. ") +
                      QStringLiteral("The TV shows a code once, and the volume keeps working as it does now."));
    }
    m_removeRemote->setEnabled(!m_isBusy);
    m_addRemote->setEnabled(!m_isBusy);

    const bool running = m_discovery->isRunning();
    m_search->setText(running ? QStringLiteral("Stop Search") : QStringLiteral("Search for TVs"));
    m_search->updateGeometry();
    // The indicator stands in for an empty list: with the first device found it goes, though the
    // search runs on and the button still says "Stop Search".
    const bool searching = running && m_discovery->discoveredTVs().isEmpty();
    m_searching->setVisible(searching);
    m_searchingText->setVisible(searching);
    m_discoveryProblem->setVisible(m_discovery->problem().has_value());
    m_discoveryProblem->setText(m_discovery->problem().value_or(QString()));
    renderRows();

    // Only emptiness is tested here. Whether the text leads to a TV is found out by chooseTV(),
    // whose failure comes back as a message.
    m_useAddress->setEnabled(!m_addressField->text().isEmpty() && !m_isBusy);
    m_status->setVisible(m_isBusy || !m_message.isEmpty());
    // Busy outranks the message. The coroutines lower the flag before they set a failure, so the
    // red text is not covered by "Connecting…".
    m_status->setText(m_isBusy ? QStringLiteral("Connecting…") : m_message);
    m_status->setTextColor(m_isBusy ? TVPalette::secondaryText() : SystemColor::red());
}

// Works in three passes: update or make a row for each device, drop the rows whose device is gone,
// then lay the rows out again if their order changed. A device that stays keeps its widgets, so
// its button survives an update that arrives while the user is pointing at it.
void TVChooserView::renderRows() {
    const QList<TVDiscovery::Device> devices = m_discovery->discoveredTVs();
    const std::optional<TVIdentity> &selected = m_store.selected();
    QStringList order;
    for (const TVDiscovery::Device &device : devices) {
        const QString id = device.id();
        order.append(id);
        // For an unknown id, operator[] inserts a null pointer, so the test below means "seen for
        // the first time". The row must be filled in before the map is read again.
        std::unique_ptr<DeviceRow> &entry = m_rows[id];
        if (!entry) {
            auto *widget = new QWidget(this);
            auto *line = tvRow(widget, spacing);
            entry = std::make_unique<DeviceRow>(
                DeviceRow{widget, tvLabel(QString(), TVTextStyle::body, TVPalette::text(), widget),
                          tvLabel(QString(), TVTextStyle::body, TVPalette::secondaryText(), widget),
                          new TVSymbolLabel(QStringLiteral("checkmark"), 13, SystemColor::green(), widget),
                          tvButton(QStringLiteral("Choose"), widget), device});
            // The row is allocated on its own, so its address holds while the map grows and the
            // click handler can capture it. A device without an address would pass an empty host,
            // which choose() ignores.
            DeviceRow *made = entry.get();
            line->addWidget(made->name);
            line->addWidget(made->host);
            line->addWidget(made->check);
            line->addStretch(1);
            line->addWidget(made->choose);
            connect(made->choose, &TVButton::clicked, this,
                    [this, made] { choose(made->device.host.value_or(QString()), made->device.bonjourName); });
            widget->setVisible(true); // shown with the view, also when the view is already on screen
        }
        DeviceRow *shown = entry.get();
        shown->device = device;
        shown->name->setText(device.name);
        shown->host->setText(device.host.value_or(QStringLiteral("resolving…")));
        // The chosen TV is recognised by its address, not its id: until a device's address is
        // resolved it has no checkmark, even if it is the chosen one.
        shown->check->setVisible(device.host && selected && selected->host == *device.host);
        shown->choose->setVisible(device.host.has_value());
        shown->choose->setEnabled(!m_isBusy);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (order.contains(it->first)) {
            ++it;
            continue;
        }
        // From the event loop: the row's own button may be the one being clicked.
        it->second->widget->deleteLater();
        it = m_rows.erase(it);
    }
    // The map sorts by id, so the order on screen is kept separately. A new row enters the layout
    // only here, because its id always makes the lists differ. With a, b becoming a, c, b, the
    // three are taken out and appended in that order, which puts c between the others. An
    // unchanged order leaves the layout alone.
    if (order != m_rowOrder) {
        for (const QString &id : order)
            m_rowsLayout->removeWidget(m_rows.at(id)->widget);
        for (const QString &id : order)
            m_rowsLayout->addWidget(m_rows.at(id)->widget);
        m_rowOrder = order;
    }
}

bool TVChooserView::isCompleteCode(const QString &code) { return TVPairingPanel::isCompleteCode(code); }

// These accessors ask the panel at each call and return null when it has no section of that kind.
TVTextField *TVChooserView::codeField() const { return m_pairing->field(Method::code); }
TVButton *TVChooserView::pairButton() const { return m_pairing->submitButton(Method::code); }
TVButton *TVChooserView::codeCancelButton() const { return m_pairing->cancelButton(Method::code); }
TVTextField *TVChooserView::keyField() const { return m_pairing->field(Method::key); }
TVButton *TVChooserView::connectButton() const { return m_pairing->submitButton(Method::key); }
TVButton *TVChooserView::keyCancelButton() const { return m_pairing->cancelButton(Method::key); }
TVButton *TVChooserView::acceptCancelButton() const { return m_pairing->cancelButton(Method::acceptOnTV); }
TVButton *TVChooserView::androidTVRemoteButton() const { return m_pairing->insteadButton(Method::key); }

void TVChooserView::followPendingPairing() {
    // The exchange stores the new value before anything else runs and keeps the old one for the
    // comparison below.
    const std::optional<TVStore::PendingPairing> before = std::exchange(m_lastPending, m_store.pendingPairing());
    render();
    // An approval on the TV has ended: it chose the TV when it left no problem and the TV at its
    // address is now the chosen one.
    const std::optional<TVIdentity> &selected = m_store.selected();
    // Codes and keys are excluded because runSubmit() reports those itself; without the method
    // test they could be reported twice. If an approval for host A ends with A chosen and no
    // problem, it counts; if another TV is the chosen one, it doesn't.
    if (before && before->method == Method::acceptOnTV && !m_lastPending && !m_store.pairingProblem() && selected &&
        selected->host == before->host)
        m_onChosen();
}

void TVChooserView::followSelection() {
    std::optional<QString> udn;
    if (m_store.selected())
        udn = m_store.selected()->udn;
    // Only a different TV, or a change between one and none, asks again whether a remote can be
    // added; other changes to the chosen TV just redraw. The id is stored before the task starts,
    // so a selection signal raised meanwhile doesn't start a second one.
    if (udn != m_lastUdn) {
        m_lastUdn = udn;
        startDetached(&m_store, &TVStore::refreshCanAddRemote);
    }
    render();
}

void TVChooserView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Only the program's own showing and hiding starts and stops the search.
    if (event->spontaneous())
        return;
    if (m_searchesOnAppear)
        m_discovery->startDiscovery();
    startDetached(&m_store, &TVStore::refreshCanAddRemote);
}

void TVChooserView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // This also ends a search the user started by hand; the next showing restarts it only if
    // m_searchesOnAppear is set.
    if (!event->spontaneous())
        m_discovery->stopDiscovery();
}

QStringList TVChooserView::shownTexts() const {
    QStringList texts;
    for (const TVLabel *shown : findChildren<TVLabel *>())
        if (isShownIn(shown, this) && !shown->text().isEmpty())
            texts.append(shown->text());
    return texts;
}

QList<TVChooserView::Row> TVChooserView::rows() const {
    QList<Row> shown;
    // Each id here has an entry in m_rows, since renderRows() brings both up to date together;
    // at() relies on that.
    for (const QString &id : m_rowOrder) {
        const DeviceRow *row = m_rows.at(id).get();
        shown.append({row->name->text(), row->host->text(), isShownIn(row->check, this),
                      isShownIn(row->choose, this) ? row->choose : nullptr});
    }
    return shown;
}

void TVChooserView::startBusy() {
    // The flag goes up before the coroutine starts, so a second click or Return finds it already
    // raised.
    setBusy(true);
    setMessage(QString());
}

void TVChooserView::setBusy(bool busy) {
    m_isBusy = busy;
    render();
}

void TVChooserView::setMessage(const QString &message) {
    m_message = message;
    render();
}

void TVChooserView::cancelPairing() { startDetached(&m_store, &TVStore::cancelPairing); }

void TVChooserView::choose(const QString &host, const std::optional<QString> &bonjourName) {
    if (host.isEmpty() || m_isBusy)
        return;
    startBusy();
    startDetached(this, &TVChooserView::runChoose, host, bonjourName);
}

// The arguments are taken by value: the coroutine keeps them while it is suspended, when the
// caller's strings may be gone.
QCoro::Task<> TVChooserView::runChoose(QString host, std::optional<QString> bonjourName) {
    // The view can be destroyed during the await. Until `self` has been tested afterwards, no
    // member may be touched.
    QPointer<TVChooserView> self(this);
    TVStore *store = &m_store; // the store outlives every view
    const std::optional<QString> failure = co_await store->chooseTV(host, bonjourName);
    if (!self)
        co_return;
    // Three outcomes follow: a failure becomes a message; a pending pairing means the TV still
    // wants a code, key or approval, so nothing is reported yet; otherwise the TV is ready.
    setBusy(false);
    if (failure)
        setMessage(chooseFailure(*failure));
    else if (!store->pendingPairing())
        m_onChosen();
}

void TVChooserView::submitCode() { submit(Method::code); }

void TVChooserView::submitKey() { submit(Method::key); }

void TVChooserView::submit(Method method) {
    // Return emits `submitted` whatever the button's state, so completeness and busy are tested
    // here. A complete method also has a field, which the text is read from below.
    if (!m_pairing->isComplete(method) || m_isBusy)
        return;
    startBusy();
    // Read before the await, because the pending pairing may be gone once the store has finished.
    const bool addsRemote = m_store.pendingPairing() && m_store.pendingPairing()->addsRemote;
    startDetached(this, &TVChooserView::runSubmit, method, m_pairing->field(method)->text(), addsRemote);
}

QCoro::Task<> TVChooserView::runSubmit(Method method, QString typed, bool addsRemote) {
    QPointer<TVChooserView> self(this);
    TVStore *store = &m_store;
    // The operation is not null here, since submit() has already found the method complete.
    const std::optional<QString> failure = co_await (store->*m_pairing->submitOperation(method))(typed);
    if (!self)
        co_return;
    setBusy(false);
    // The field keeps its text after a failure, so the user can correct it instead of typing it
    // all again.
    if (failure) {
        setMessage(*failure);
        co_return;
    }
    m_pairing->field(method)->clear();
    // A keyboard remote's code adds the remote to the chosen TV; it chooses none.
    if (!addsRemote)
        m_onChosen();
}

void TVChooserView::addKeyboardRemote() {
    if (m_isBusy)
        return;
    startBusy();
    startDetached(this, &TVChooserView::runBusy, &TVStore::addKeyboardRemote);
}

void TVChooserView::useAndroidTVRemoteInstead() {
    if (m_isBusy)
        return;
    startBusy();
    startDetached(this, &TVChooserView::runBusy, &TVStore::pairWithAndroidTVRemoteInstead);
}

// Serves the store operations that take no input. Neither ends in m_onChosen: adding a remote
// concerns a TV already chosen, and the switch to the other pairing still has its code to come.
QCoro::Task<> TVChooserView::runBusy(StoreOperation operation) {
    QPointer<TVChooserView> self(this);
    TVStore *store = &m_store;
    const std::optional<QString> failure = co_await (store->*operation)();
    if (!self)
        co_return;
    setBusy(false);
    if (failure)
        setMessage(*failure);
    else if (operation == &TVStore::pairWithAndroidTVRemoteInstead)
        m_pairing->field(Method::key)->clear(); // the pairing now asks for a code
}

} // namespace halvorane
