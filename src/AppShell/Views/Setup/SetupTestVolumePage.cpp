/*
 * Lets the user step the TV's volume and shows the outcome. The buttons and start() each launch a
 * detached coroutine that marks the page busy, waits for the store and then marks it idle. Both
 * changes go through setBusy(), which calls render(), and render() copies the store's state and
 * the page's two flags into the widgets. The constructor leaves the prompt and the volume line
 * empty and hides nothing, so render() must run before the page is first seen.
 */
#include "AppShell/Views/Setup/SetupTestVolumePage.h"

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVLabel.h"
#include "AppShell/Views/Kit/TVTextStyle.h"
#include "CoreKit/DetachedTask.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace halvorane {

QString SetupTestVolumePage::volumeLine(const TVStore::Status &status) {
    switch (status.kind()) {
    case TVStore::Status::Kind::reachable: {
        // A reachable TV may still give no volume, which gets its own wording. A volume of 12 on a
        // muted TV reads "Volume: 12 (muted)".
        QString line = status.volume() ? QStringLiteral("Volume: ") + QString::number(*status.volume())
                                       : QStringLiteral("Volume: not reported by the TV");
        if (status.muted() == true)
            line += QStringLiteral(" (muted)");
        return line;
    }
    case TVStore::Status::Kind::unreachable: return QStringLiteral("The TV isn't answering.");
    // Without a configured TV the line is empty.
    case TVStore::Status::Kind::notConfigured: return QString();
    case TVStore::Status::Kind::checking: return QStringLiteral("Checking…");
    }
    // The switch has no default, so a compiler can warn when a new kind is not handled; this
    // return is for values outside the listed kinds.
    return {};
}

SetupTestVolumePage::SetupTestVolumePage(TVStore &store, const QString &appName, std::function<void()> showReport,
                                         QWidget *parent)
    : SetupPage(parent), m_store(store) {
    QVBoxLayout *layout = column(this);
    m_volumePrompt = text(QString(), this);
    layout->addWidget(m_volumePrompt);

    m_volumeButtons = new QWidget(this);
    auto *buttons = new QHBoxLayout(m_volumeButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    TVButton *down = tvButton(QStringLiteral("Volume \u22121"), m_volumeButtons);
    TVButton *up = tvButton(QStringLiteral("Volume +1"), m_volumeButtons);
    m_volumeLine = tvLabel(QString(), TVTextStyle::body, TVPalette::secondaryText(), m_volumeButtons);
    buttons->addWidget(down);
    buttons->addWidget(up);
    // The stretch gives the line the rest of the row, so the buttons keep their place when its
    // text changes length.
    buttons->addWidget(m_volumeLine, 1);
    layout->addWidget(m_volumeButtons);
    // The page is the connection's context, so the connection ends with it. The step is written as
    // qint64 to match the parameter of stepVolume().
    connect(down, &TVButton::clicked, this,
            [this] { startDetached(this, &SetupTestVolumePage::stepVolume, qint64(-1)); });
    connect(up, &TVButton::clicked, this,
            [this] { startDetached(this, &SetupTestVolumePage::stepVolume, qint64(+1)); });

    m_refused = text(QStringLiteral("The TV refused the command. Check the TV's device permissions and allow this "
                                    "computer (Samsung: Settings > General > External Device Manager > Device Connect "
                                    "Manager)."),
                     this, SystemColor::orange());
    layout->addWidget(m_refused);
    TVLabel *question = text(QStringLiteral("Did the TV's volume change?"), this);
    question->setFont(tvFont(TVTextStyle::body, QFont::DemiBold));
    layout->addWidget(question);

    m_didNotChange = new QWidget(this);
    QVBoxLayout *help = column(m_didNotChange);
    help->addWidget(text(QStringLiteral("Check that the TV is on and connected to the same network as this computer, "
                                        "then try again. You can also go back and choose another TV. If it still "
                                        "doesn't change, this TV may not accept volume control over the network. ") +
                             appName + QStringLiteral(" has been tested with Samsung TVs."),
                         m_didNotChange, SystemColor::orange()));
    TVButton *report = tvButton(QStringLiteral("Create Compatibility Report…"), m_didNotChange);
    help->addWidget(report, 0, Qt::AlignLeft);
    // The callback moves into the connection, so the page keeps no copy and showReport is not
    // usable after this line.
    connect(report, &TVButton::clicked, this, std::move(showReport));
    layout->addWidget(m_didNotChange);
    layout->addStretch(1);
}

// The page never takes the answer back: the help stays until the page is replaced, and a new page
// starts without it.
void SetupTestVolumePage::setVolumeDidNotChange() {
    m_volumeDidNotChange = true;
    render();
}

// Sets each changing part from the current state and keeps nothing of its own, so it can run at
// any time and as often as needed.
void SetupTestVolumePage::render() {
    const QString name = m_store.selected() ? m_store.selected()->tvDisplayName() : QStringLiteral("your TV");
    m_volumePrompt->setText(QStringLiteral("Press the buttons and watch the volume on ") + name + QStringLiteral("."));
    // Disabling the container disables both buttons at once, which keeps a second step from
    // starting while one is under way.
    m_volumeButtons->setEnabled(!m_isBusy);
    m_volumeLine->setText(volumeLine(m_store.status()));
    m_refused->setVisible(m_store.isRefused());
    m_didNotChange->setVisible(m_volumeDidNotChange);
}

void SetupTestVolumePage::start() { startDetached(this, &SetupTestVolumePage::refreshThenIdle); }

void SetupTestVolumePage::setBusy(bool busy) {
    m_isBusy = busy;
    render();
}

// The wait can outlast the page, since SetupView deletes a page when the step changes. The guarded
// pointer becomes null then, and setBusy() is not called on a deleted object.
QCoro::Task<> SetupTestVolumePage::refreshThenIdle() {
    QPointer<SetupTestVolumePage> self(this);
    setBusy(true);
    TVStore *store = &m_store;
    co_await store->refreshStatus();
    if (self)
        setBusy(false);
}

// Follows the same pattern as refreshThenIdle(). One bool is enough for both, because the buttons
// are disabled during a refresh or an earlier step.
QCoro::Task<> SetupTestVolumePage::stepVolume(qint64 step) {
    QPointer<SetupTestVolumePage> self(this);
    // Comes before the wait, so the buttons are already disabled when the command goes to the
    // store.
    setBusy(true);
    TVStore *store = &m_store;
    co_await store->stepTVVolume(step);
    if (self)
        setBusy(false);
}

} // namespace halvorane
