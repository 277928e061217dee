#pragma once
// Global shortcuts that a test registers, refuses and presses without a desktop.

#include "Platform/HotKeyRegistrar.h"

#include <QList>
#include <QMap>

namespace halvorane::test {

class RecordingHotKeyRegistrar : public HotKeyRegistrar {
public:
    struct Registered {
        quint32 keyCode;
        quint32 modifiers;
        HotKeyID id;
    };

    int installStatus = noErr;
    // Combinations another program holds: registering them answers `refusal` (10, BadAccess).
    QList<std::pair<quint32, quint32>> heldElsewhere;
    int refusal = badAccess;
    SystemHotKeys systemHotKeys{noErr, QList<SystemHotKey>{}};
    int installs = 0;
    mutable int systemReads = 0;

    int installEventHandler(Handler handler) override {
        ++installs;
        if (installStatus == noErr)
            m_handler = std::move(handler);
        return installStatus;
    }
    Registration registerEventHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override {
        if (heldElsewhere.contains(std::pair(keyCode, modifiers)))
            return {refusal};
        m_registered.insert(m_next, {keyCode, modifiers, id});
        return {noErr, m_next++};
    }
    void unregisterEventHotKey(quint32 reference) override { m_registered.remove(reference); }
    void installFailureHandler(FailureHandler handler) override { m_failureHandler = std::move(handler); }
    SystemHotKeys copySymbolicHotKeys() const override {
        ++systemReads;
        return systemHotKeys;
    }

    // The registered shortcuts' ids in the order of their ids.
    QList<quint32> registeredIDs() const {
        QList<quint32> ids;
        for (const Registered &registered : m_registered)
            ids.append(registered.id.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::optional<Registered> registration(quint32 id) const {
        for (const Registered &registered : m_registered)
            if (registered.id.id == id)
                return registered;
        return std::nullopt;
    }
    // The desktop refuses the registered shortcut of that id afterwards.
    void failLater(quint32 id, int status, const QString &reason) {
        for (auto registered = m_registered.cbegin(); registered != m_registered.cend(); ++registered)
            if (registered->id.id == id) {
                const quint32 reference = registered.key();
                m_registered.erase(registered);
                if (m_failureHandler)
                    m_failureHandler(reference, status, reason);
                return;
            }
    }
    // A press of a registered shortcut, as the desktop delivers it; answers the handler's status.
    int press(std::optional<HotKeyID> id) { return m_handler ? m_handler(id) : eventNotHandledErr; }

private:
    Handler m_handler;
    FailureHandler m_failureHandler;
    QMap<quint32, Registered> m_registered;
    quint32 m_next = 1;
};

} // namespace halvorane::test
