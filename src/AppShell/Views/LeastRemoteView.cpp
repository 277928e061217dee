/*
 * Shows remote mode as a fixed-width column of text labels. Each label has a const function that
 * computes its text afresh from the mode state, the TV store or the typists, and render() writes
 * them all together. The constructor connects the change signals of those sources to render(),
 * then calls it once so that the labels hold text before the first signal arrives.
 */
#include "AppShell/Views/LeastRemoteView.h"

#include "AppShell/BoxTypist.h"
#include "TVKit/TVStore.h"

#include <QLabel>
#include <QVBoxLayout>

namespace halvorane {

LeastRemoteView::LeastRemoteView(RemoteViewFields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_tv(new QLabel(this)), m_mode(new QLabel(this)),
      m_held(new QLabel(this)), m_typing(new QLabel(this)), m_typists(new QLabel(this)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    for (QLabel *label : {m_tv, m_mode, m_held, m_typing, m_typists}) {
        label->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(label);
    }
    QFont bold = m_tv->font();
    bold.setBold(true);
    m_tv->setFont(bold);
    RemoteModeState *state = m_fields.state;
    connect(state, &RemoteModeState::isTypingChanged, this, &LeastRemoteView::render);
    connect(state, &RemoteModeState::textChanged, this, &LeastRemoteView::render);
    connect(state, &RemoteModeState::heldChanged, this, &LeastRemoteView::render);
    connect(m_fields.tvStore, &TVStore::selectedChanged, this, &LeastRemoteView::render);
    // Only the typists in the list at construction are followed; the view connects to none later.
    for (BoxTypist *typist : std::as_const(m_fields.typists))
        connect(typist, &BoxTypist::statusChanged, this, &LeastRemoteView::render);
    setFixedWidth(224);
    render();
}

QString LeastRemoteView::tvLine() const {
    const std::optional<TVIdentity> &tv = m_fields.tvStore->selected();
    return tv ? tv->tvDisplayName() : QString();
}

QString LeastRemoteView::modeLine() const {
    if (m_fields.state->isTyping())
        return QStringLiteral("Return: done · Esc or Tab: back");
    // With an exit key described as "F8" the line reads "F8 closes · 0–9: channel"; without one
    // only the channel hint is left.
    return m_fields.exitKey ? *m_fields.exitKey + QStringLiteral(" closes · 0–9: channel")
                            : QStringLiteral("0–9: channel number");
}

QString LeastRemoteView::heldLine() const {
    QStringList keys;
    for (const TVRemoteKey &key : m_fields.state->held())
        keys.append(key.description());
    return keys.join(QStringLiteral(" "));
}

QString LeastRemoteView::typingLine() const {
    if (!m_fields.state->isTyping())
        return QStringLiteral("The keyboard controls the TV");
    // While nothing has been typed yet, a prompt stands in for the empty text.
    return m_fields.state->text().isEmpty() ? QStringLiteral("Type the text for the TV.") : m_fields.state->text();
}

QStringList LeastRemoteView::typistLines() const {
    QStringList lines;
    // A typist without a status adds no line, so three typists of which one has a status give one
    // line, and none gives an empty label.
    for (const BoxTypist *typist : std::as_const(m_fields.typists))
        if (typist->status())
            lines.append(*typist->status());
    return lines;
}

void LeastRemoteView::render() {
    m_tv->setText(tvLine());
    m_mode->setText(modeLine());
    m_held->setText(heldLine());
    m_typing->setText(typingLine());
    m_typists->setText(typistLines().join(QLatin1Char('\n')));
}

} // namespace halvorane
