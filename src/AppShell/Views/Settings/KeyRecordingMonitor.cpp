#include "AppShell/Views/Settings/KeyRecordingMonitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace halvorane {

namespace {

// A modifier key pressed alone makes no key-down of its own: the recording goes on.
bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

} // namespace

KeyRecordingMonitor::KeyRecordingMonitor(std::function<void(const QKeyEvent &)> onKeyDown, QObject *parent)
    : QObject(parent), m_onKeyDown(std::move(onKeyDown)), m_keyWindow(QGuiApplication::focusWindow()) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        const bool resigned = !m_keyWindow.isNull();
        m_keyWindow = focused;
        if (resigned)
            emit keyboardLost();
    });
}

KeyRecordingMonitor::~KeyRecordingMonitor() { qApp->removeEventFilter(this); }

bool KeyRecordingMonitor::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so that the key comes as a key press and starts no shortcut.
        event->accept();
        return true;
    case QEvent::KeyPress: {
        if (isModifierKey(static_cast<QKeyEvent *>(event)->key()))
            return false;
        // The handler may end the recording and with it this monitor.
        const std::function<void(const QKeyEvent &)> handler = m_onKeyDown;
        handler(*static_cast<QKeyEvent *>(event));
        return true;
    }
    default: return QObject::eventFilter(watched, event);
    }
}

} // namespace halvorane
