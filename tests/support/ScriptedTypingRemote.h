#pragma once
// An Android TV remote session for typing whose device the test scripts: whether a text box is
// open, an error for every call, and calls held until the test releases them. Every call is
// recorded ("textField", "insert <text>", "delete", "enter", "disconnect").

#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"

#include <QStringList>
#include <memory>

namespace halvorane::test {

class ScriptedTypingRemote : public AndroidTVRemote {
    Q_OBJECT
public:
    explicit ScriptedTypingRemote(QString host, std::shared_ptr<QStringList> calls = std::make_shared<QStringList>());

    bool textBoxOpen = true;
    std::exception_ptr failure; // every call but "disconnect" fails with it while set
    bool holds = false;         // calls wait for `release()` while set
    std::shared_ptr<QStringList> calls;
    int waiting = 0;

    template <typename Kind>
    void failWith(Kind kind) {
        failure = std::make_exception_ptr(TypedError<Kind>(kind));
    }
    void release() { emit released(); }

    QCoro::Task<std::optional<BoxField>> textField() override;
    QCoro::Task<bool> insertText(QString text) override;
    QCoro::Task<bool> deleteBackward() override;
    QCoro::Task<bool> pressEnter() override;
    QCoro::Task<> disconnect() override;

signals:
    void released();

private:
    // Records the call, waits while held, then fails when told to.
    QCoro::Task<> enter(QString call);
};

} // namespace halvorane::test
