/*
 * Adapts a line edit so that its colours are refreshed as it paints and a secret is readable only
 * while the field has focus.
 */
#include "AppShell/Views/Kit/TVTextField.h"

#include "AppShell/Views/Kit/TVPalette.h"

#include <QKeyEvent>

namespace halvorane {

namespace {
constexpr int fieldHeight = 26; // beside a 28-point capsule button
} // namespace

TVTextField::TVTextField(const QString &placeholder, QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(placeholder);
    setClearButtonEnabled(false);
    setMinimumHeight(fieldHeight);
}

void TVTextField::setSecret(bool secret) {
    m_secret = secret;
    // A field made secret while it has focus stays readable until focusOutEvent hides the text.
    setEchoMode(secret && !hasFocus() ? QLineEdit::Password : QLineEdit::Normal);
}

void TVTextField::paintEvent(QPaintEvent *event) {
    const QPalette colours = TVPalette::controlPalette(this, palette());
    // The palette is set only when it differs, because a palette change itself asks for another
    // repaint.
    if (colours != palette())
        setPalette(colours);
    QLineEdit::paintEvent(event);
}

void TVTextField::focusInEvent(QFocusEvent *event) {
    if (m_secret)
        setEchoMode(QLineEdit::Normal);
    QLineEdit::focusInEvent(event);
}

void TVTextField::focusOutEvent(QFocusEvent *event) {
    if (m_secret)
        setEchoMode(QLineEdit::Password);
    QLineEdit::focusOutEvent(event);
}

void TVTextField::keyPressEvent(QKeyEvent *event) {
    // The base class goes first: it emits returnPressed but leaves the key ignored, so accepting
    // it earlier would be undone and the key would go on to the parent.
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

} // namespace halvorane
