#pragma once
// The program in front as the test names it.

#include "Platform/FrontApplication.h"

namespace halvorane::test {

class FakeFrontApplication : public FrontApplication {
public:
    std::optional<QString> name;
    bool known = true;
    std::optional<QString> identifier() const override { return name; }
    bool isKnown() const override { return known; }
};

} // namespace halvorane::test
