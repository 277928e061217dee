#pragma once
// Why the volume keys do not reach the TV when the cause is the key permission, with a button
// that asks for it and opens the settings at its pane; nothing at all (no space taken) for every
// other route, so a window can place it under its volume-key controls unconditionally. It
// follows the router's route.

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace halvorane {

class TVButton;
class VolumeKeyRouter;

class VolumeKeyNotice : public QWidget {
    Q_OBJECT
public:
    // `beforeOpeningSettings` runs just before the permission is asked for and the pane opens.
    VolumeKeyNotice(VolumeKeyRouter &router, QString appName, std::function<void()> beforeOpeningSettings,
                    QWidget *parent = nullptr);

    // The lines shown now, in order; empty when the notice shows nothing.
    QStringList lines() const;
    // The "Open System Settings" button; none when it is not shown.
    TVButton *settingsButton() const { return m_button; }

private:
    void render();
    void openSettings();

    VolumeKeyRouter &m_router;
    QString m_appName;
    std::function<void()> m_beforeOpeningSettings;
    QVBoxLayout *m_layout;
    TVButton *m_button = nullptr;
};

} // namespace halvorane
