#pragma once
// The tests' one builder of chosen-TV records: `TVRecord(kind)` is a complete record of that kind
// (the living-room TV at 192.168.1.20) and `TVRecord(renderer)` the one of a fake renderer; each
// field is changed by name, and the builder turns into the record where one is expected.

#include "TVKit/TVIdentity.h"

namespace halvorane::test {

class FakeUPnPRenderer;

class TVRecord {
public:
    explicit TVRecord(TVDriverKind driver = TVDriverKind::upnp);
    // A UPnP record at the renderer's address, port and control path.
    explicit TVRecord(const FakeUPnPRenderer &renderer);

    TVRecord &udn(QString udn);
    TVRecord &name(QString friendlyName);
    TVRecord &maker(QString manufacturer);
    TVRecord &model(QString modelName);
    TVRecord &host(QString host);
    TVRecord &port(int controlPort);
    TVRecord &controlPath(QString path);
    TVRecord &driver(TVDriverKind driver);
    TVRecord &bonjourName(std::optional<QString> name);
    TVRecord &pinnedCertificate(std::optional<QString> fingerprint);
    TVRecord &keyboardRemote(std::optional<QString> fingerprint);
    TVRecord &sonyCodes(std::optional<QMap<QString, QString>> codes);

    const TVIdentity &record() const { return m_record; }
    operator TVIdentity() const { return m_record; }

private:
    TVIdentity m_record;
};

} // namespace halvorane::test
