#pragma once
// The box layouts the windows build with: the same margin on every side (none unless asked) and
// one spacing between items.

#include <QBoxLayout>

namespace halvorane {

// Items top to bottom; set on `owner` when one is given.
QVBoxLayout *tvColumn(QWidget *owner, int spacing, int margin = 0);
// Items leading to trailing; set on `owner` when one is given.
QHBoxLayout *tvRow(QWidget *owner, int spacing, int margin = 0);

} // namespace halvorane
