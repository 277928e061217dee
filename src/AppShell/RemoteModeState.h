#pragma once
// What remote mode shares with the view it shows: whether the keyboard types text, the text typed
// so far, and the keys held down now (each key code with the TV key it sent), so that the view
// lights them. The controller writes it, the view only reads it. Writing a field's current value
// tells nobody; adding or removing a held key always tells. Main thread.

#include "TVKit/RemoteKeys.h"
#include "TVKit/TVRemoteKey.h"
#include "VolumeKeys/MediaKeyTap.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace halvorane {

class BoxTypist;
class PowerActions;
class TVStore;

class RemoteModeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isTyping READ isTyping WRITE setIsTyping NOTIFY isTypingChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    using Held = QMap<quint16, TVRemoteKey>;

    using QObject::QObject;

    bool isTyping() const { return m_isTyping; }
    void setIsTyping(bool typing);
    const QString &text() const { return m_text; }
    void setText(QString text);
    const Held &held() const { return m_held; }
    void setHeld(Held held);
    void hold(quint16 keyCode, TVRemoteKey key);
    void release(quint16 keyCode);

signals:
    void isTypingChanged();
    void textChanged();
    void heldChanged();

private:
    bool m_isTyping = false;
    QString m_text;
    Held m_held;
};

// The five things the view can ask of remote mode; each does nothing once remote mode is gone.
struct RemoteActions {
    std::function<void(TVRemoteKey)> press;
    std::function<void(MediaKey)> volume;
    std::function<void()> powerOff;
    std::function<void()> toggleTyping;
    std::function<void()> close;
};

// What the view of remote mode is built from.
struct RemoteViewFields {
    RemoteModeState *state = nullptr;
    TVStore *tvStore = nullptr;
    QList<BoxTypist *> typists; // the chosen TV's typist first, then the separate box's
    PowerActions *power = nullptr;
    bool canControlPower = true; // this computer has HDMI-CEC, or its count is unknown
    RemoteKeyMap keys;
    std::optional<QString> exitKey; // the remote-mode shortcut's text; none while it is off
    QString appName;
    RemoteActions actions;
};

} // namespace halvorane
