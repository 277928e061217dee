#pragma once
// What the control logic asks of the windows: a notice telling the user that something they asked
// for failed, and the word that another program is about to come forward (the program's floating
// windows step down until it is active again). The windows implement it; tests record it.

#include <QString>
#include <functional>

namespace halvorane {

class Notices {
public:
    virtual ~Notices() = default;

    virtual void showNotice(const QString &title, const QString &message) = 0;
    // A notice with a second button beside OK that runs `action` and closes the notice.
    virtual void showNotice(const QString &title, const QString &message, const QString &actionTitle,
                            std::function<void()> action) = 0;
    virtual void willOpenAnotherProgram() = 0;
};

} // namespace halvorane
