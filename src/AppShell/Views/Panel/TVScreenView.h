#pragma once
// The "screen" of the TV drawn in the drop-down panel: test-card colour bars with "Set Up…" while
// no TV is chosen, "NO SIGNAL" while the chosen TV does not answer, and otherwise the TV's name,
// status and HDMI-CEC line, a sound wave that follows the volume, and the volume controls (a
// segmented slider for a TV that takes an absolute volume, else Volume Down and Up) with mute. It
// follows the TV store, the CEC monitor and the CEC hardware count, and changes the volume and the
// mute only through the store, ignoring the outcome: what the TV reports comes back as the status.

#include <QWidget>
#include <optional>

class QLabel;
class QStackedLayout;

namespace halvorane {

class MenuModel;
class TVButton;
class TVLabel;
class TVStore;
class TVSymbolButton;
class TVVolumeBar;

class TVScreenView : public QWidget {
    Q_OBJECT
public:
    enum class Screen { noTV, noSignal, working };

    explicit TVScreenView(MenuModel &model, QWidget *parent = nullptr);
    ~TVScreenView() override;

    Screen screen() const;
    // The volume shown and driven by the slider, 0…100.
    double level() const { return m_level; }
    bool isDragging() const { return m_isDragging; }
    // The last whole volume handed to the store during the current drag.
    const std::optional<qint64> &lastSentVolume() const { return m_lastSentVolume; }
    // The strength the wave shows (or is springing towards), 0…1.
    double waveStrength() const;

    // The slider's change: follows the pointer at once and hands a new whole volume to the store.
    void sendVolume(double value);
    // The slider's editing state; its end forgets the last volume sent.
    void dragChanged(bool editing);
    // Takes the TV's reported volume unless the pointer owns the slider.
    void syncLevel();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class ColorBars;
    class Wave;

    QWidget *makeNoTVScreen(MenuModel &model);
    QWidget *makeNoSignalScreen();
    QWidget *makeWorkingScreen();
    QWidget *makeSliderRow();
    QWidget *makeButtonRows();
    void render();
    void showLevel();

    TVStore &m_store;
    MenuModel &m_model;
    double m_level = 0;
    bool m_isDragging = false;
    std::optional<qint64> m_lastSentVolume;

    QStackedLayout *m_screens = nullptr;
    QWidget *m_noTV = nullptr;
    QWidget *m_noSignal = nullptr;
    QWidget *m_working = nullptr;
    TVLabel *m_noSignalText = nullptr;
    TVLabel *m_name = nullptr;
    TVLabel *m_statusLine = nullptr;
    TVLabel *m_cecLine = nullptr;
    TVLabel *m_muteBadge = nullptr;
    Wave *m_wave = nullptr;
    QWidget *m_controls = nullptr;
    QWidget *m_sliderRow = nullptr;
    QWidget *m_buttonRows = nullptr;
    TVSymbolButton *m_sliderMute = nullptr;
    TVSymbolButton *m_buttonsMute = nullptr;
    TVVolumeBar *m_bar = nullptr;
    TVLabel *m_levelText = nullptr;
    TVLabel *m_reportedVolume = nullptr;
    TVLabel *m_note = nullptr;
};

} // namespace halvorane
