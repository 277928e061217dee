#pragma once
// The global hot keys' actions; the raw value is also the hot key's id. The registration of the
// shortcuts themselves joins with the hot-key service.

#include <QSet>
#include <QString>

namespace halvorane {

class GlobalHotKeys {
public:
    enum class Action { switchToMac = 1, turnOffTV = 2, nextInput = 3, remoteMode = 4 };

    static QString caseName(Action action);
};

using HotKeyActions = QSet<GlobalHotKeys::Action>;

} // namespace halvorane
