#pragma once
// A row of the panel's menu list.

#include <QAbstractButton>

namespace halvorane {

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

} // namespace halvorane
