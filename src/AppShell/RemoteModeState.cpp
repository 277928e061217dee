/*
 * Holds what the view draws and signals each change. The three setters compare first, so an equal
 * value stays silent.
 */
#include "AppShell/RemoteModeState.h"

namespace halvorane {

void RemoteModeState::setIsTyping(bool typing) {
    if (typing == m_isTyping)
        return;
    m_isTyping = typing;
    emit isTypingChanged();
}

void RemoteModeState::setText(QString text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    emit textChanged();
}

void RemoteModeState::setHeld(Held held) {
    if (held == m_held)
        return;
    m_held = std::move(held);
    emit heldChanged();
}

// Inserting under a key code that is already held replaces its TV key, so a repeat leaves one
// entry.
void RemoteModeState::hold(quint16 keyCode, TVRemoteKey key) {
    m_held.insert(keyCode, std::move(key));
    emit heldChanged();
}

void RemoteModeState::release(quint16 keyCode) {
    m_held.remove(keyCode);
    emit heldChanged();
}

} // namespace halvorane
