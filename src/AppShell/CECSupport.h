#pragma once
// Whether this computer has HDMI-CEC hardware at all: the number of CEC adapters, counted at
// start and again whenever the screens change or the menu panel refreshes. A count that was read
// and is 0 means no HDMI-CEC; an unreadable count counts as present.

#include "Platform/CECDevices.h"

#include <QObject>
#include <functional>
#include <optional>

class QScreen;

namespace halvorane {

class CECSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<int> hardwareCount READ hardwareCount NOTIFY hardwareCountChanged)
public:
    // Takes the first count (logged by the CEC layer) and follows Qt's screen changes.
    explicit CECSupport(const CECDevices &devices = CECDevices::system(), QObject *parent = nullptr);

    const std::optional<int> &hardwareCount() const { return m_hardwareCount; }
    // Called after the count changed: true when it is absent or not 0.
    std::function<void(bool)> onChange;

    // Counts again; a change is logged on "ui" and reported to `onChange`.
    void refreshHardwareCount();

    // Absent or not 0: the power actions can work through the TV's HDMI-CEC.
    static bool countsAsPresent(const std::optional<int> &count) { return !count || *count != 0; }

signals:
    void hardwareCountChanged();

private:
    void observeScreen(QScreen *screen);

    const CECDevices &m_devices;
    std::optional<int> m_hardwareCount;
};

} // namespace halvorane
