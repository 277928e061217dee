#pragma once
// Why the volume keys do not reach the TV when the cause is the key permission: in the edition that
// takes the keys, which program of the desktop holds them and how to free them (with GNOME's
// removed bindings to put back, whatever the route); in the store edition, which only listens,
// that this display cannot let it hear the keys. Where the tap follows the sound output, that no sound server answers.
// Nothing at all (no space taken) otherwise, so a window can place it under its volume-key controls unconditionally. It
// follows the router's route.

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace halvorane {

class TVButton;
class VolumeKeyHolderView;
class VolumeKeyRouter;

class VolumeKeyNotice : public QWidget {
    Q_OBJECT
public:
    // `beforeOpeningSettings` runs just before the permission is asked for and the pane opens.
    VolumeKeyNotice(VolumeKeyRouter &router, QString appName, std::function<void()> beforeOpeningSettings,
                    QWidget *parent = nullptr);

    // The lines shown now, in order; empty when the notice shows nothing.
    QStringList lines() const;
    // The button that frees the keys; none when it is not shown.
    TVButton *settingsButton() const;
    // The store edition's line when the keys cannot be heard (the X server has no XInput extension).
    static QString unheardKeysLine(const QString &appName);
    // The desktop's holder of the keys, in the edition that takes them; none in the store edition.
    VolumeKeyHolderView *holder() const { return m_holder; }

private:
    QString tapOffLine() const;
    void render();

    VolumeKeyRouter &m_router;
    QString m_appName;
    std::function<void()> m_beforeOpeningSettings;
    QVBoxLayout *m_layout;
    VolumeKeyHolderView *m_holder = nullptr;
    QList<QWidget *> m_own; // the widgets drawn here rather than by the holder view
};

} // namespace halvorane
