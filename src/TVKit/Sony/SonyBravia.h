#pragma once
// How a Sony BRAVIA TV is reached: over HTTPS on port 443 pinned to its certificate when one is
// known, else over plain HTTP on port 80.

#include <QString>
#include <optional>

namespace halvorane::SonyBravia {

struct Link {
    QString host;
    std::optional<QString> fingerprint;

    bool operator==(const Link &) const = default;
};

} // namespace halvorane::SonyBravia
