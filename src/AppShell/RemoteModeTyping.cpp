// Remote mode's typing: the text goes to the key sender as text keys carrying the whole text, and
// to each typist as it changes (the new characters, one deletion, or enter).

#include "AppShell/BoxTypist.h"
#include "AppShell/RemoteModeController.h"
#include "AppShell/TVKeySender.h"
#include "CoreKit/LogChannel.h"

#include <QTextBoundaryFinder>

namespace halvorane {

// Clears the text and the held keys before switching the mode, so a view that reacts to
// isTypingChanged already finds an empty text and no lit keys.
void RemoteModeController::startTyping() {
    m_state.setText(QString());
    m_state.setHeld({});
    m_state.setIsTyping(true);
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->startTyping();
    LogChannel::ui().info(QStringLiteral("Remote mode: typing"));
}

// Leaves the typed text in the state; the next startTyping clears it.
void RemoteModeController::stopTyping() {
    m_state.setIsTyping(false);
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->stopTyping();
    LogChannel::ui().info(QStringLiteral("Remote mode: typing done"));
}

std::optional<QString> RemoteModeController::printableCharacters(const VirtualKeyEvent &event) {
    const QString &characters = event.characters;
    if (characters.isEmpty())
        return std::nullopt;
    // One such character rejects the whole event. The test runs per UTF-16 unit, and an emoji
    // passes because its surrogates (0xD800 to 0xDFFF) lie below the function-key range.
    for (const QChar c : characters)
        if (c.category() == QChar::Other_Control || (c.unicode() >= 0xF700 && c.unicode() <= 0xF8FF))
            return std::nullopt;
    return characters;
}

// Cuts at the last grapheme boundary, not by one QChar: "ab" plus an emoji of two units has length
// 4, the boundary before the end is 2, and "ab" remains. For an empty text the finder returns -1,
// which is taken as 0.
QString RemoteModeController::droppingLastCharacter(const QString &text) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    const qsizetype last = graphemes.toPreviousBoundary();
    return text.left(last < 0 ? 0 : last);
}

void RemoteModeController::handleTypingKey(const VirtualKeyEvent &event) {
    using Plain = TVRemoteKey::Plain;
    if (event.has(ModifierMask::control | ModifierMask::command))
        return;
    switch (event.keyCode) {
    case VirtualKey::tab:
    case VirtualKey::escape: stopTyping(); return;
    case VirtualKey::deleteKey:
        // The typists get the deletion even when the text here is empty; the key sender gets a new
        // text only when there was something to drop.
        for (BoxTypist *typist : std::as_const(m_typists))
            typist->deleteBackward();
        if (!m_state.text().isEmpty()) {
            m_state.setText(droppingLastCharacter(m_state.text()));
            m_keySender.sendKey(TVRemoteKey::text(m_state.text()), false);
        }
        return;
    case VirtualKey::returnKey:
    case VirtualKey::keypadEnter:
        // Passing false for dropIfBusy queues the end key behind any text still waiting instead of
        // dropping it. The typists submit before stopTyping ends their session.
        m_keySender.sendKey(Plain::textEnd, false);
        for (BoxTypist *typist : std::as_const(m_typists))
            typist->submitText();
        stopTyping();
        return;
    case VirtualKey::left: sendRemoteModeKey(Plain::left, event); return;
    case VirtualKey::right: sendRemoteModeKey(Plain::right, event); return;
    case VirtualKey::down: sendRemoteModeKey(Plain::down, event); return;
    case VirtualKey::up: sendRemoteModeKey(Plain::up, event); return;
    default: break;
    }
    const std::optional<QString> typed = printableCharacters(event);
    if (!typed)
        return;
    // With "ca" typed, a "t" sends "cat" to the key sender but only "t" to the typists. Since each
    // text key carries everything, a newer one can replace one still waiting.
    m_state.setText(m_state.text() + *typed);
    m_keySender.sendKey(TVRemoteKey::text(m_state.text()), false);
    for (BoxTypist *typist : std::as_const(m_typists))
        typist->typeText(*typed);
}

} // namespace halvorane
