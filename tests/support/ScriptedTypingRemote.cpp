/*
 * Plays the device's side of a typing session. Each overridden call first passes through `enter`,
 * which records it, holds it and fails it as told, and then answers from `textBoxOpen`.
 */
#include "support/ScriptedTypingRemote.h"

#include <QCoroSignal>

namespace halvorane::test {

ScriptedTypingRemote::ScriptedTypingRemote(QString host, std::shared_ptr<QStringList> calls)
    : AndroidTVRemote(std::move(host), QStringLiteral("sha256:typing"), QStringLiteral("Halvorane"), true),
      calls(std::move(calls)) {}

QCoro::Task<> ScriptedTypingRemote::enter(QString call) {
    // Recorded before any wait, so a test can see a call that is still held.
    calls->append(call);
    if (holds) {
        ++waiting;
        co_await qCoro(this, &ScriptedTypingRemote::released);
        --waiting;
    }
    // Checked after the wait, so a failure set while the call is held still applies; `disconnect`
    // is exempt.
    if (failure && call != QLatin1String("disconnect"))
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<BoxField>> ScriptedTypingRemote::textField() {
    co_await enter(QStringLiteral("textField"));
    // Read after `enter`, so the test can open or close the box during a hold.
    if (!textBoxOpen)
        co_return std::nullopt;
    co_return BoxField{};
}

QCoro::Task<bool> ScriptedTypingRemote::insertText(QString text) {
    co_await enter(QStringLiteral("insert ") + text);
    co_return textBoxOpen;
}

QCoro::Task<bool> ScriptedTypingRemote::deleteBackward() {
    co_await enter(QStringLiteral("delete"));
    co_return textBoxOpen;
}

QCoro::Task<bool> ScriptedTypingRemote::pressEnter() {
    co_await enter(QStringLiteral("enter"));
    co_return textBoxOpen;
}

QCoro::Task<> ScriptedTypingRemote::disconnect() { co_await enter(QStringLiteral("disconnect")); }

} // namespace halvorane::test
