/*
 * Reads and sets a renderer's volume and mute with SOAP requests over HTTP. Each operation builds
 * its arguments and passes them to sendSOAPAction, which works out the address, posts the envelope
 * and sorts failures into refusals and other errors. The readers then pick one element out of the
 * reply. No reading is cached, so each call goes to the TV.
 */
#include "TVKit/UPnP/UPnPRenderingControl.h"

#include "Platform/URLError.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVURL.h"
#include "TVKit/UPnP/UPnPDeviceDescription.h"

#include <QRegularExpression>

namespace halvorane {

namespace {

// UPnP expects action arguments in their declared order: InstanceID from the envelope, then this
// channel, then the desired value.
const QString masterChannel = QStringLiteral("<Channel>Master</Channel>");

// An optional sign and ASCII digits, nothing else, within 64 bits.
std::optional<qint64> strictInteger(const QString &text) {
    // Anchored at both ends: "$" alone would also match before a final line break.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    // The pattern is needed because toLongLong by itself tolerates surrounding whitespace: "+12"
    // gives 12, while " 12" is rejected here.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = QStringView(text).mid(text.startsWith(u'+') ? 1 : 0).toLongLong(&ok);
    // Digits beyond the 64-bit range pass the pattern but fail the conversion, so
    // 9223372036854775808 gives none.
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

UPnPRenderingControl::UPnPRenderingControl(QString host)
    : UPnPRenderingControl(std::move(host), defaultPort, QString::fromLatin1(defaultControlPath)) {}

UPnPRenderingControl::UPnPRenderingControl(QString host, int port, QString controlPath)
    : m_host(std::move(host)), m_port(port), m_controlPath(std::move(controlPath)) {}

QUrl UPnPRenderingControl::controlURL() const {
    // The control path is a reference relative to the TV's address: its path and query are kept
    // with their escapes. One that begins with "//" would name another host and is refused, and so
    // is a port the record leaves open.
    const QUrl tv = tvURL(QStringLiteral("http"), m_host, m_port, QString());
    // tvURL accepts port -1 as the scheme's default, so an open port has to be refused separately
    // here.
    if (!tv.isValid() || m_port < 0 || !m_controlPath.startsWith(u'/') || m_controlPath.startsWith(QLatin1String("//")))
        return {};
    const QUrl url = tv.resolved(QUrl(m_controlPath, QUrl::TolerantMode));
    return url.isValid() ? url : QUrl();
}

// The arguments are inserted without escaping, so callers must pass well-formed XML. Those here
// are built from fixed tags and numbers.
QByteArray UPnPRenderingControl::soapBody(const QString &action, const QString &arguments) {
    return (QStringLiteral("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:") +
            action + QStringLiteral(" xmlns:u=\"") + QString::fromLatin1(serviceType) +
            QStringLiteral("\"><InstanceID>0</InstanceID>") + arguments + QStringLiteral("</u:") + action +
            QStringLiteral("></s:Body></s:Envelope>"))
        .toUtf8();
}

QCoro::Task<QString> UPnPRenderingControl::sendSOAPAction(QString action, QString arguments) {
    const QUrl url = controlURL();
    // A bad address fails before anything is sent.
    if (!url.isValid())
        raise(URLError::badURL);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=\"utf-8\""));
    // The header's quoted value names the service type and action, for example ending in
    // "#GetVolume", and must agree with the action element in the body.
    request.setRawHeader(QByteArrayLiteral("SOAPACTION"),
                         ('"' + QString::fromLatin1(serviceType) + u'#' + action + '"').toUtf8());
    const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().send(
        request, QByteArrayLiteral("POST"), soapBody(action, arguments), std::chrono::seconds(2));
    const QString body = QString::fromUtf8(reply.body);
    // A reply without a status is treated like a 200, leaving it to the readers to reject an
    // unusable body.
    if (reply.status && *reply.status != 200) {
        // These statuses mean the TV answered but declined; SOAP faults arrive as 500. As
        // TVRefused they mark the TV as refusing, where other errors make it count as unreachable.
        if (*reply.status == 401 || *reply.status == 403 || *reply.status == 500)
            throw TVRefused(*reply.status, xmlElementValue(QStringLiteral("errorCode"), body));
        raise(URLError::badServerResponse);
    }
    co_return body;
}

QCoro::Task<qint64> UPnPRenderingControl::readVolume() {
    const QString body = co_await sendSOAPAction(QStringLiteral("GetVolume"), masterChannel);
    const auto value = xmlElementValue(QStringLiteral("CurrentVolume"), body);
    // A missing element and a malformed number both end as a parse error. The number is not
    // clamped, so the caller sees exactly what the TV reported.
    const auto volume = value ? strictInteger(*value) : std::nullopt;
    if (!volume)
        raise(URLError::cannotParseResponse);
    co_return *volume;
}

QCoro::Task<> UPnPRenderingControl::writeVolume(qint64 volume) {
    // Clamped here as well, so direct callers cannot send a value outside 0 to 100: 130 goes out
    // as 100.
    const qint64 clamped = std::clamp<qint64>(volume, 0, 100);
    co_await sendSOAPAction(QStringLiteral("SetVolume"), masterChannel + QStringLiteral("<DesiredVolume>") +
                                                             QString::number(clamped) +
                                                             QStringLiteral("</DesiredVolume>"));
}

QCoro::Task<bool> UPnPRenderingControl::readMute() {
    const QString body = co_await sendSOAPAction(QStringLiteral("GetMute"), masterChannel);
    const auto value = xmlElementValue(QStringLiteral("CurrentMute"), body);
    if (!value)
        raise(URLError::cannotParseResponse);
    // Only the exact text "1" counts as muted; any other value reads as not muted, while a missing
    // element throws.
    co_return *value == u"1";
}

QCoro::Task<> UPnPRenderingControl::writeMute(bool muted) {
    co_await sendSOAPAction(QStringLiteral("SetMute"), masterChannel + QStringLiteral("<DesiredMute>") +
                                                           (muted ? u'1' : u'0') + QStringLiteral("</DesiredMute>"));
}

} // namespace halvorane
