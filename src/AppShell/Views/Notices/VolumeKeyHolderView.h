#pragma once
// Which program of the desktop holds the volume keys and what the user does to give them to the
// program, per desktop: a button that opens the desktop's own settings page, or on GNOME one that
// removes GNOME's volume-key bindings (after asking) and one that puts them back. While the keys
// are held it tries the grab again every few seconds and whenever its window becomes active, so
// the keys are taken as soon as they are free. Shows nothing (no space taken) when the keys are
// the program's and no removed bindings are kept.

#include "AppShell/Views/Kit/TVPalette.h"

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QVBoxLayout;

namespace halvorane {

class TVButton;
class VolumeKeyRouter;

class VolumeKeyHolderView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{3};

    struct Style {
        QFont font;
        TVDynamicColor color;
        bool smallButtons = false; // the small control size
    };

    VolumeKeyHolderView(VolumeKeyRouter &router, QString appName, Style style, QWidget *parent = nullptr);

    // Whether the keys are held elsewhere now: the route has no key permission.
    bool keysAreHeld() const;
    // The lines shown now, in order; empty when the view shows nothing.
    QStringList lines() const;
    // The button that frees the keys (opens the settings or removes GNOME's bindings); none when it
    // is not shown.
    TVButton *freeButton() const { return m_freeButton; }
    // The button that puts GNOME's removed bindings back; none when it is not shown.
    TVButton *restoreButton() const { return m_restoreButton; }
    bool isRetrying() const { return m_retry.isActive(); }
    // Why the keys do not reach the TV when the tap follows the sound output and no sound server answers.
    static QString noSoundServerLine(const QString &appName);

    // Runs just before the desktop's settings open or its bindings are removed.
    std::function<void()> beforeFreeing;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString holderLine() const;
    QString stepLine() const;
    QString freeButtonTitle() const;
    void render();
    void followRetry();
    TVButton *addButton(const QString &title);
    void freeKeys();
    bool confirmsRemoval();

    VolumeKeyRouter &m_router;
    QString m_appName;
    Style m_style;
    QVBoxLayout *m_layout;
    TVButton *m_freeButton = nullptr;
    TVButton *m_restoreButton = nullptr;
    QTimer m_retry;
};

} // namespace halvorane
