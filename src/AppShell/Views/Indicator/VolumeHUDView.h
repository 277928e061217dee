#pragma once
// The volume indicator's content: a little TV screen showing the TV's volume level, mute state or
// trouble, drawn in the palette colours.

#include <QPainterPath>
#include <QString>
#include <QWidget>
#include <optional>

class QStackedLayout;

namespace halvorane {

class TVBusyIndicator;
class TVLabel;
class TVSymbolLabel;
class TVVolumeBar;

class VolumeHUDView : public QWidget {
    Q_OBJECT
public:
    // What the store says about the chosen TV.
    struct State {
        enum class Kind { reachable, unreachable, notConfigured, checking };
        bool isRefused = false;
        Kind kind = Kind::notConfigured;
        std::optional<qint64> volume;
        std::optional<bool> muted;
    };

    // What the screen shows for a state.
    struct Content {
        enum class Kind { message, bar, progress };
        QString symbol;
        bool symbolIsAmber = false;
        Kind kind = Kind::progress;
        QString message;     // for `message`
        double barValue = 0; // for `bar`
        bool barMuted = false;
        QString levelText; // "MUTE" or the whole-number volume
        bool operator==(const Content &) const = default;
    };

    static Content content(const State &state);

    explicit VolumeHUDView(QWidget *parent = nullptr);

    void setState(const State &state);
    const Content &shownContent() const { return m_content; }

    QSize sizeHint() const override { return {340, 72}; }

    // The rounded outline of the bezel, for a window that cannot show what lies behind its corners.
    static QPainterPath bezelOutline(const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render();

    Content m_content;
    TVSymbolLabel *m_symbol;
    QStackedLayout *m_stack;
    TVLabel *m_message;
    QWidget *m_barRow;
    TVVolumeBar *m_bar;
    TVLabel *m_level;
    TVBusyIndicator *m_progress;
};

} // namespace halvorane
