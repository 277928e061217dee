#pragma once
// The text box open on an Android TV device, as the device last reported it. Selection positions
// count UTF-16 code units of `value`; `counter` is the device's field counter, sent back with each
// edit.

#include <QString>

namespace halvorane {

struct BoxField {
    QString value;
    int selectionStart = 0;
    int selectionEnd = 0;
    int counter = 0;

    bool operator==(const BoxField &) const = default;
};

} // namespace halvorane
