/*
 * Fills a TV record with fixed living-room values, which a test then changes field by field. The
 * constructors set the basic fields, and the setters each overwrite one field and return the
 * builder, so that calls can be chained.
 */
#include "support/TVRecord.h"

#include "support/FakeUPnPRenderer.h"

namespace halvorane::test {

// The Bonjour name, pinned certificate, remote fingerprint and Sony codes stay as `TVIdentity`
// makes them. Port and control path are the same for every driver kind.
TVRecord::TVRecord(TVDriverKind driver) {
    m_record.udn = QStringLiteral("uuid:living-room");
    m_record.friendlyName = QStringLiteral("[TV] Living Room");
    m_record.manufacturer = QStringLiteral("Loopback Electronics");
    m_record.modelName = QStringLiteral("LR-1");
    m_record.host = QStringLiteral("192.168.1.20");
    m_record.controlPort = 9197;
    m_record.renderingControlPath = QString::fromLatin1(FakeUPnPRenderer::controlPath);
    m_record.driver = driver;
}

// Only address and port need replacing, since the delegated constructor already sets the fake
// renderer's control path.
TVRecord::TVRecord(const FakeUPnPRenderer &renderer) : TVRecord(TVDriverKind::upnp) {
    m_record.host = renderer.host();
    m_record.controlPort = renderer.port();
}

// The returned reference is to this builder: a chain begun on a temporary must be turned into a
// record within the same statement.
TVRecord &TVRecord::udn(QString udn) {
    m_record.udn = std::move(udn);
    return *this;
}

TVRecord &TVRecord::name(QString friendlyName) {
    m_record.friendlyName = std::move(friendlyName);
    return *this;
}

TVRecord &TVRecord::maker(QString manufacturer) {
    m_record.manufacturer = std::move(manufacturer);
    return *this;
}

TVRecord &TVRecord::model(QString modelName) {
    m_record.modelName = std::move(modelName);
    return *this;
}

TVRecord &TVRecord::host(QString host) {
    m_record.host = std::move(host);
    return *this;
}

TVRecord &TVRecord::port(int controlPort) {
    m_record.controlPort = controlPort;
    return *this;
}

TVRecord &TVRecord::controlPath(QString path) {
    m_record.renderingControlPath = std::move(path);
    return *this;
}

// Changes the kind alone; a port of 9197 stays 9197.
TVRecord &TVRecord::driver(TVDriverKind driver) {
    m_record.driver = driver;
    return *this;
}

TVRecord &TVRecord::bonjourName(std::optional<QString> name) {
    m_record.bonjourName = std::move(name);
    return *this;
}

TVRecord &TVRecord::pinnedCertificate(std::optional<QString> fingerprint) {
    m_record.pinnedCertificate = std::move(fingerprint);
    return *this;
}

TVRecord &TVRecord::keyboardRemote(std::optional<QString> fingerprint) {
    m_record.androidRemote = std::move(fingerprint);
    return *this;
}

TVRecord &TVRecord::sonyCodes(std::optional<QMap<QString, QString>> codes) {
    m_record.sonyCodes = std::move(codes);
    return *this;
}

} // namespace halvorane::test
