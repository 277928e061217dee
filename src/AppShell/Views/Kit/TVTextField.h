#pragma once
// The rounded text field of the windows, in the palette's control colours of the moment. Return in
// the field is the field's own (its `returnPressed`), not the window's default button. A field for
// a secret shows what is typed only while it is being edited.

#include <QLineEdit>

namespace halvorane {

class TVTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit TVTextField(const QString &placeholder, QWidget *parent = nullptr);

    // The text shows as dots whenever the field is not being edited.
    void setSecret(bool secret);
    bool isSecret() const { return m_secret; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_secret = false;
};

} // namespace halvorane
