/*
 * Turns a device description into a plain struct by streaming its XML through a small collector.
 * The collector keeps the path of open elements and decides at each closing tag whether the text
 * belongs to a wanted field. Results are handed out only after the whole document was read without
 * an error and a UDN was found.
 */
#include "TVKit/UPnP/UPnPDeviceDescription.h"

#include "Platform/URLError.h"
#include "TVKit/PeerText.h"
#include "TVKit/TVHTTPSession.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace halvorane {

QString errorMessage(DescriptionError, const QString &detail) {
    return QStringLiteral("The device description isn't valid XML (") + detail + QStringLiteral(").");
}

QString errorMessage(DescriptionError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(DescriptionError) { return "DescriptionError"; }

namespace {

// The parse state of one description: the open elements, the text since the innermost one
// started, and the service being read.
class DescriptionCollector {
public:
    void start(const QString &name) {
        m_path.append(name);
        // Starting a child discards the parent's text so far, so a value is only the text since
        // the latest tag.
        m_text.clear();
        // Without this reset, a service lacking a control URL would inherit that of the service
        // before it.
        if (name == u"service") {
            m_serviceType.clear();
            m_serviceControlURL.clear();
        }
    }

    // Appends because the reader may deliver one element's text in several pieces.
    void characters(QStringView text) { m_text += text; }

    void end() {
        const QString name = m_path.last();
        const QString value = m_text.trimmed();
        const QString parent = m_path.size() >= 2 ? m_path.at(m_path.size() - 2) : QString();
        // A depth of three means a direct child of the top device, such as
        // root/device/friendlyName. An embedded device's name lies deeper, under deviceList, and
        // cannot overwrite it.
        if (m_path.size() == 3 && m_path.at(0) == u"root" && m_path.at(1) == u"device")
            readTopDeviceField(name, value);
        // Services are matched by their parent alone, at any depth, so those of embedded devices
        // are collected too. A service without a type is left out.
        if (name == u"serviceType" && parent == u"service")
            m_serviceType = value;
        else if (name == u"controlURL" && parent == u"service")
            m_serviceControlURL = value;
        else if (name == u"service" && !m_serviceType.isEmpty())
            m_result.services.append({m_serviceType, m_serviceControlURL});
        m_path.removeLast();
        m_text.clear();
    }

    const UPnPDeviceDescription &result() const { return m_result; }

private:
    // The names are shown and logged, so they are cut to a sane length; the UDN is an identity.
    void readTopDeviceField(const QString &name, const QString &value) {
        if (name == u"friendlyName")
            m_result.friendlyName = peerText(value);
        else if (name == u"manufacturer")
            m_result.manufacturer = peerText(value);
        else if (name == u"modelName")
            m_result.modelName = peerText(value);
        else if (name == u"UDN")
            m_result.udn = value;
    }

    UPnPDeviceDescription m_result;
    QStringList m_path;
    QString m_text;
    QString m_serviceType;
    QString m_serviceControlURL;
};

} // namespace

// A matching service without a control URL gives an empty string; nullopt means that no service
// matched.
std::optional<QString> UPnPDeviceDescription::controlURLForService(const QString &prefix) const {
    for (const Service &service : services) {
        if (service.serviceType.startsWith(prefix))
            return service.controlURL;
    }
    return std::nullopt;
}

UPnPDeviceDescription parseDeviceDescription(const QByteArray &data) {
    QXmlStreamReader reader(data);
    // With namespace processing off, an undeclared prefix is no error, and names are compared as
    // written, prefix included.
    reader.setNamespaceProcessing(false);
    DescriptionCollector collector;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: collector.start(reader.qualifiedName().toString()); break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                collector.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement: collector.end(); break;
        default: break;
        }
    }
    // An error also ends the loop, so it has to be tested before the partly filled result is used.
    if (reader.hasError())
        raise(DescriptionError::notWellFormed, peerText(reader.errorString()));
    if (collector.result().udn.isEmpty())
        raise(URLError::cannotParseResponse);
    return collector.result();
}

QCoro::Task<UPnPDeviceDescription> fetchDeviceDescription(QUrl url) {
    const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().get(url, std::chrono::seconds(2));
    co_return parseDeviceDescription(reply.body);
}

std::optional<QString> xmlElementValue(const QString &name, const QString &text) {
    const QString open = u'<' + name + u'>';
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + open.size();
    // The search starts behind the opening tag, so an earlier closing tag cannot match. For
    // CurrentVolume, "<CurrentVolume>25</CurrentVolume>" gives "25".
    const qsizetype end = text.indexOf(QStringLiteral("</") + name + u'>', valueStart);
    if (end < 0)
        return std::nullopt;
    return text.mid(valueStart, end - valueStart);
}

} // namespace halvorane
