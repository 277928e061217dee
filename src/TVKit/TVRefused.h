#pragma once
// A TV that answered a command with a refusal (HTTP 401, 403 or 500, with the TV's own error code
// when it gave one): it heard the command and said no, which is not the same as silence.

#include "Platform/Error.h"

#include <QString>
#include <optional>

namespace halvorane {

class TVRefused : public Error {
public:
    TVRefused(int status, std::optional<QString> code);

    int status() const { return m_status; }
    const std::optional<QString> &code() const { return m_code; }

    bool operator==(const TVRefused &other) const { return m_status == other.m_status && m_code == other.m_code; }

private:
    int m_status;
    std::optional<QString> m_code;
};

} // namespace halvorane
