#pragma once
// The program in front as the test names it.

#include "Platform/FrontApplication.h"

namespace halvorane::test {

class FakeFrontApplication : public FrontApplication {
public:
    std::optional<QString> name;
    std::optional<QString> identifier() const override { return name; }
};

} // namespace halvorane::test
