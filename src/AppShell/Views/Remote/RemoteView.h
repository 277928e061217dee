#pragma once
// The on-screen remote of remote mode: a drawn remote control 224 points wide with a status
// header, a power button, a close button, the keypad and a typing toggle. It shows what remote
// mode and the services say and hands every click on; it never talks to the TV itself.

#include "AppShell/RemoteModeState.h"
#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Remote/RemoteKeypad.h"
#include "TVKit/TVStore.h"

#include <QPainterPath>
#include <QPoint>
#include <QWidget>
#include <optional>

class QStackedWidget;

namespace halvorane {

class RemoteButton;
class TVFittingLabel;

// Everything the remote shows at one moment.
struct RemoteViewContent {
    bool isTyping = false;
    QString text;            // typed since typing began
    QList<TVRemoteKey> held; // the remote keys of the keyboard keys held now
    std::optional<TVIdentity> tv;
    TVStore::Status::Kind status = TVStore::Status::Kind::notConfigured;
    TVFeatures features;
    QList<std::optional<QString>> typistStatuses; // the chosen TV's typist first, then the box's
    bool isPowerBusy = false;
    bool canControlPower = true;
    RemoteKeyMap keys;
    std::optional<QString> exitKey; // the remote-mode shortcut's glyphs
    QString appName;
};

class RemoteView : public QWidget {
    Q_OBJECT
public:
    static constexpr int remoteWidth = 224;

    // A control's enabled state and tooltip (empty: none).
    struct ControlState {
        bool isEnabled = true;
        QString toolTip;
        bool operator==(const ControlState &) const = default;
    };

    explicit RemoteView(QWidget *parent = nullptr);
    // Remote mode's remote: it follows remote mode's state, the chosen TV, the typists and the
    // power actions, and hands every click to remote mode's actions.
    explicit RemoteView(RemoteViewFields fields, QWidget *parent = nullptr);
    // What remote mode's fields say now.
    static RemoteViewContent contentOf(const RemoteViewFields &fields);

    void render(const RemoteViewContent &content);
    const RemoteViewContent &content() const { return m_content; }

    // The header's three lines.
    static QStringList headerLines(const RemoteViewContent &content);
    static const TVDynamicColor &statusDotColor(TVStore::Status::Kind status);
    static ControlState powerButtonState(const RemoteViewContent &content);
    static ControlState typingToggleState(const RemoteViewContent &content);
    static QString typingToggleTitle(bool isTyping);
    // The body's outline: 38-point corners at the top, 52 at the bottom.
    static QPainterPath bodyOutline(const QRectF &rect);

    RemoteButton *powerButton() const { return m_power; }
    RemoteButton *closeButton() const { return m_close; }
    RemoteButton *typingToggle() const { return m_typing; }
    RemoteKeypad *keypad() const { return m_keypad; }
    QWidget *header() const { return m_header; }
    // The header's lines as shown now, top to bottom.
    QList<TVFittingLabel *> shownHeaderLabels() const;

signals:
    void pressed(const halvorane::TVRemoteKey &key);
    void volumePressed(halvorane::MediaKey key);
    void powerOffClicked();
    void typingToggled();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *makeTopBar();
    QWidget *makeHeader();
    // Without a compositing manager the window is cut to the body's outline, so that its
    // transparent corners do not show black.
    void shapeWindow();

    RemoteViewContent m_content;
    RemoteButton *m_power;
    RemoteButton *m_close;
    TVFittingLabel *m_appName;
    QWidget *m_header;
    QStackedWidget *m_headerPages;
    QWidget *m_statusDot;
    QList<TVFittingLabel *> m_normalLines;
    QList<TVFittingLabel *> m_typingLines;
    RemoteKeypad *m_keypad;
    RemoteButton *m_typing;
    std::optional<QPoint> m_dragOffset; // while the panel is moved by hand
};

} // namespace halvorane
