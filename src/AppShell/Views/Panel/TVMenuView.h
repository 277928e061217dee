#pragma once
// What the drop-down panel shows: a small TV set. A rounded bezel holds the screen (the TV screen
// card, with the menu list opened over it), the notices that apply (the TV refused control, the
// volume keys' permission, no HDMI-CEC) and a strip of buttons (the menu, the status light, switch
// to this computer, the remote, power off); a stand stands under it. A new view is made at every
// opening of the panel. Dragging it anywhere but on a control drags the panel.

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"

#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace halvorane {

class MenuModel;
class TVButton;
class TVMenuCloseButton;
class TVMenuList;
class TVMenuScreen;
class TVRoundedPanel;
class TVScreenView;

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

    TVRoundedPanel *m_bezel = nullptr;
    TVMenuScreen *m_screen = nullptr;
    TVScreenView *m_screenView = nullptr;
    QWidget *m_dim = nullptr;
    TVMenuList *m_menu = nullptr;
    TVMenuCloseButton *m_close = nullptr;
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
