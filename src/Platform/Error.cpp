/*
 * Builds errors with their text ready in UTF-8 and turns any caught exception into user-facing
 * text.
 */
#include "Platform/Error.h"

namespace halvorane {

// The UTF-8 copy is made from the member, as the parameter is already moved from; what() points
// into it.
Error::Error(QString domain, int code, QString message)
    : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString messageOf(const std::exception &error) {
    if (const auto *known = dynamic_cast<const Error *>(&error))
        return known->message();
    return QString::fromUtf8(error.what());
}

QString messageOf(const std::exception_ptr &error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return messageOf(failure);
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace halvorane
