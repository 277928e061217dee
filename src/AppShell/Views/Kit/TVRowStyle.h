#pragma once
// The layouts of a labelled settings row and of a labelled switch: the label on the leading side
// (free to wrap), then the content or the switch at its own size on the trailing side.

#include <QAbstractButton>
#include <QWidget>

namespace halvorane {

class TVLabel;

class TVRow : public QWidget {
    Q_OBJECT
public:
    // A row's label of two lines: the title (free to wrap) and, under it, a detail line.
    static QWidget *twoLineLabel(TVLabel *title, TVLabel *detail);

    TVRow(QWidget *label, QWidget *content, QWidget *parent = nullptr);
    // A row labelled by a text in the palette's text colour.
    TVRow(const QString &label, QWidget *content, QWidget *parent = nullptr);
};

// The small switch of a toggle row, tinted green when on.
class TVSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit TVSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TVToggleRow : public QWidget {
    Q_OBJECT
public:
    // The switch reads its accessible name from the label text; the label is hidden from
    // accessibility so the row is read once.
    explicit TVToggleRow(const QString &label, QWidget *parent = nullptr);
    // A label of two lines: the switch's name, and under it a detail in the callout style and the
    // secondary text colour.
    TVToggleRow(const QString &label, const QString &detail, QWidget *parent = nullptr);

    TVSwitch *toggle() const { return m_switch; }
    TVLabel *label() const { return m_label; }
    // The second line; none for a label of one line.
    TVLabel *detail() const { return m_detail; }
    // The label's opacity: 1 while enabled, 0.45 while disabled (also inside a disabled container).
    qreal labelOpacity() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_labels;
    TVLabel *m_label;
    TVLabel *m_detail = nullptr;
    TVSwitch *m_switch;
};

} // namespace halvorane
