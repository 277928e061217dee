#include "AppShell/GlobalHotKeys.h"

namespace halvorane {

QString GlobalHotKeys::caseName(Action action) {
    switch (action) {
    case Action::switchToMac: return QStringLiteral("switchToMac");
    case Action::turnOffTV: return QStringLiteral("turnOffTV");
    case Action::nextInput: return QStringLiteral("nextInput");
    case Action::remoteMode: return QStringLiteral("remoteMode");
    }
    return {};
}

} // namespace halvorane
