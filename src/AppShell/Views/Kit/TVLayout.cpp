/*
 * Builds columns and rows through one template, so both set margins and spacing in the same way.
 */
#include "AppShell/Views/Kit/TVLayout.h"

namespace halvorane {

namespace {

template <typename Layout>
Layout *boxLayout(QWidget *owner, int spacing, int margin) {
    // A null owner gives a layout on no widget, which can then be added to another layout.
    auto *layout = new Layout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QVBoxLayout *tvColumn(QWidget *owner, int spacing, int margin) {
    return boxLayout<QVBoxLayout>(owner, spacing, margin);
}

QHBoxLayout *tvRow(QWidget *owner, int spacing, int margin) { return boxLayout<QHBoxLayout>(owner, spacing, margin); }

} // namespace halvorane
