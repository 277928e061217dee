#pragma once
// The control logic's notices as the windows carry them out: a notice opens the notice window,
// and before another program comes forward the floating windows step down to the normal level.

#include "AppShell/Notices.h"

namespace halvorane {

class WindowNotices : public Notices {
public:
    void showNotice(const QString &title, const QString &message) override;
    void showNotice(const QString &title, const QString &message, const QString &actionTitle,
                    std::function<void()> action) override;
    void willOpenAnotherProgram() override;

    // The one the windows share; it holds no state of its own.
    static WindowNotices &shared();
};

} // namespace halvorane
