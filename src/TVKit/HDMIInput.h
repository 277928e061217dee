#pragma once
// One HDMI input of a TV as its driver reports it, and the rule that picks the input the
// `nextInput` key switches to.

#include <QList>
#include <QString>
#include <optional>

namespace halvorane {

struct HDMIInput {
    QString id;    // the driver's identifier, used to switch to it
    QString appID; // how the TV names it as the current source
    int port = 0;
    bool isConnected = false;

    bool operator==(const HDMIInput &) const = default;
};

// The next connected input after the current one by port, wrapping around; every input counts
// when none is connected. None when there is nothing else to switch to.
std::optional<HDMIInput> nextConnectedInput(const std::optional<QString> &currentAppID, QList<HDMIInput> inputs);

} // namespace halvorane
