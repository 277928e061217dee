#include "Platform/Error.h"

namespace halvorane {

Error::Error(QString domain, int code, QString message)
    : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

} // namespace halvorane
