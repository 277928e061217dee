#pragma once
// What the drop-down panel shows: a small TV set. A rounded bezel holds the screen (the TV screen
// card, with the menu list opened over it), the notices that apply (the TV refused control, the
// volume keys' permission, no HDMI-CEC) and a strip of buttons (the menu, the status light, switch
// to this computer, the remote, power off); a stand stands under it. A new view is made at every
// opening of the panel. Dragging it anywhere but on a control drags the panel.

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"

#include <QAbstractButton>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace halvorane {

class MenuModel;
class TVButton;
class TVScreenView;

// One row of the menu list: a symbol and a title, the shortcut's text at the right, highlighted
// while the pointer is over it and it is enabled.
class MenuRowButton : public QAbstractButton {
    Q_OBJECT
public:
    MenuRowButton(const QString &title, const QString &systemImage, const QString &shortcut = {},
                  QWidget *parent = nullptr);

    const QString &systemImage() const { return m_systemImage; }
    const QString &shortcut() const { return m_shortcut; }
    bool isHovered() const { return m_isHovered; }
    // The modifiers held when it was last clicked.
    Qt::KeyboardModifiers clickModifiers() const { return m_clickModifiers; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_systemImage;
    QString m_shortcut;
    bool m_isHovered = false;
    Qt::KeyboardModifiers m_clickModifiers;
};

class TVMenuView : public QWidget {
    Q_OBJECT
public:
    // `volumeKeyNotice` makes the volume-key hint; without it the hint is left out.
    explicit TVMenuView(MenuModel &model, StatusItemWindows::Notice volumeKeyNotice = {}, QWidget *parent = nullptr);
    ~TVMenuView() override;

    bool isMenuOpen() const { return m_isMenuOpen; }
    void setMenuOpen(bool open);
    bool isPoweringOff() const { return m_isPoweringOff; }
    // The vertical scale of the screen: 1, shrinking to 0.012 while powering off.
    double screenScale() const { return m_screenScale; }

    // The notices shown now, in order: "refused", "volumeKeys", "noCEC".
    QStringList notices() const;
    // The volume-key hint applies: a TV is chosen and the key permission is missing or the tap is off.
    bool volumeKeyHintApplies() const;

    // The switch-off sequence of the power button.
    void powerOff();

    TVScreenView *screenView() const { return m_screenView; }

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class Bezel;
    class CloseButton;
    class Dim;
    class MenuList;
    class Screen;
    class Stand;

    QWidget *makeScreen();
    QWidget *makeNotices(StatusItemWindows::Notice volumeKeyNotice);
    QWidget *makeBottomStrip();
    void render();
    void renderNotices();
    QString withShortcut(const QString &text, GlobalHotKeys::Action action) const;
    void toggleRemote();

    MenuModel &m_model;
    bool m_isMenuOpen = false;
    bool m_isPoweringOff = false;
    double m_screenScale = 1;
    std::optional<QPointF> m_pressAt;
    bool m_isDragging = false;

    Bezel *m_bezel = nullptr;
    Screen *m_screen = nullptr;
    TVScreenView *m_screenView = nullptr;
    QWidget *m_dim = nullptr;
    MenuList *m_menu = nullptr;
    CloseButton *m_close = nullptr;
    QWidget *m_notices = nullptr;
    QWidget *m_refusal = nullptr;
    QWidget *m_volumeKeyNotice = nullptr;
    QWidget *m_noCEC = nullptr;
    QWidget *m_statusLight = nullptr;
    TVButton *m_switch = nullptr;
    TVButton *m_remote = nullptr;
    TVButton *m_power = nullptr;
    QVariantAnimation *m_shrink = nullptr;
};

} // namespace halvorane
