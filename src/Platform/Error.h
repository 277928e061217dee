#pragma once
// The program's one error currency: a thrown value that carries its domain, its case and the exact
// English text the user reads. Every enumeration of failures is thrown as `TypedError<Enum>`, so a
// caller can catch the family it handles or any `Error` for its message.

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvorane {

class Error : public std::exception {
public:
    Error(QString domain, int code, QString message);

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    // The user-facing text (the error's localized description).
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_domain;
    int m_code;
    QString m_message;
    QByteArray m_utf8;
};

// An error of one closed set. The set provides `QString errorMessage(Enum)` and
// `const char *errorDomain(Enum)` beside its enumeration, found by argument-dependent lookup.
template <typename Enum>
class TypedError : public Error {
public:
    explicit TypedError(Enum kind)
        : Error(QString::fromLatin1(errorDomain(kind)), static_cast<int>(kind), errorMessage(kind)), m_kind(kind) {}
    // A case that carries a payload (a text or a number in text form); its message is
    // `errorMessage(kind, detail)`.
    TypedError(Enum kind, QString detail)
        : Error(QString::fromLatin1(errorDomain(kind)), static_cast<int>(kind), errorMessage(kind, detail)),
          m_kind(kind), m_detail(std::move(detail)) {}

    Enum kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }

    // Equal by case and payload.
    bool operator==(const TypedError &other) const { return m_kind == other.m_kind && m_detail == other.m_detail; }

private:
    Enum m_kind;
    QString m_detail;
};

// The text of any thrown value: an `Error`'s message, else the exception's own text (UTF-8).
QString messageOf(const std::exception &error);
// The same for a caught exception; a value that is no `std::exception` has a fixed text, and an
// empty pointer (no error) none.
QString messageOf(const std::exception_ptr &error);

// Whether the error is that case of its set.
template <typename Enum>
bool isErrorCase(const std::exception &error, Enum kind) {
    const auto *typed = dynamic_cast<const TypedError<Enum> *>(&error);
    return typed && typed->kind() == kind;
}

template <typename Enum>
[[noreturn]] void raise(Enum kind) {
    throw TypedError<Enum>(kind);
}

template <typename Enum>
[[noreturn]] void raise(Enum kind, QString detail) {
    throw TypedError<Enum>(kind, std::move(detail));
}

} // namespace halvorane
