#pragma once
// A UPnP device description read narrowly: the top device's name, maker, model and UDN, and every
// service of the document with its control URL. Also the text search that reads one element of a
// SOAP reply.

#include "Platform/Error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace halvorane {

// A description that is not well-formed XML; the detail is the parser's message.
enum class DescriptionError { notWellFormed };
QString errorMessage(DescriptionError kind, const QString &detail);
QString errorMessage(DescriptionError kind);
const char *errorDomain(DescriptionError kind);

struct UPnPDeviceDescription {
    struct Service {
        QString serviceType;
        QString controlURL; // as written; empty when the service had none

        bool operator==(const Service &) const = default;
    };

    QString friendlyName;
    QString manufacturer;
    QString modelName;
    QString udn;
    QList<Service> services;

    bool operator==(const UPnPDeviceDescription &) const = default;

    // The control URL of the first service whose type begins with the prefix (case-sensitive).
    std::optional<QString> controlURLForService(const QString &prefix) const;
};

// Throws `DescriptionError` for malformed XML and `URLError::cannotParseResponse` without a UDN.
UPnPDeviceDescription parseDeviceDescription(const QByteArray &data);
// GET with a 2 s time-out on the shared TV session; the HTTP status is not looked at.
QCoro::Task<UPnPDeviceDescription> fetchDeviceDescription(QUrl url);

// The text between the first "<name>" and the first "</name>" after it, unchanged; none when
// either is missing. A text search: an opening tag with attributes or a prefix is not found.
std::optional<QString> xmlElementValue(const QString &name, const QString &text);

} // namespace halvorane
