#pragma once
// CEC adapters as a test sets them up.

#include "Platform/CECDevices.h"

namespace halvorane::test {

class FakeCECDevices : public CECDevices {
public:
    Lookup lookup{0, {}};
    std::optional<QString> first;
    std::optional<QString> address;

    Lookup adapterCount() const override { return lookup; }
    std::optional<QString> firstAdapter() const override { return first; }
    std::optional<QString> physicalAddress(const QString &) const override { return address; }
};

} // namespace halvorane::test
