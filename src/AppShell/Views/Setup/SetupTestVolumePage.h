#pragma once
// Set-up's second page: two buttons step the TV's volume while the page shows what the TV
// reports, and asks whether the volume changed; after a "No" it says what to check and offers the
// compatibility report.

#include "AppShell/Views/Setup/SetupPage.h"
#include "TVKit/TVStore.h"

#include <QCoroTask>
#include <functional>

namespace halvorane {

class SetupTestVolumePage : public SetupPage {
    Q_OBJECT
public:
    SetupTestVolumePage(TVStore &store, const QString &appName, std::function<void()> showReport,
                        QWidget *parent = nullptr);

    // The volume test's line for a status of the TV.
    static QString volumeLine(const TVStore::Status &status);

    bool volumeDidNotChange() const { return m_volumeDidNotChange; }
    // The answer "No": the help for a volume that did not change shows.
    void setVolumeDidNotChange();
    // A status refresh or a volume step is under way; the buttons wait for it.
    bool isBusy() const { return m_isBusy; }

    void render() override;
    // Each showing asks the TV for its status first.
    void start() override;

private:
    void setBusy(bool busy);
    QCoro::Task<> refreshThenIdle();
    QCoro::Task<> stepVolume(qint64 step);

    TVStore &m_store;
    bool m_volumeDidNotChange = false;
    bool m_isBusy = false;
    TVLabel *m_volumePrompt;
    QWidget *m_volumeButtons;
    TVLabel *m_volumeLine;
    TVLabel *m_refused;
    QWidget *m_didNotChange;
};

} // namespace halvorane
