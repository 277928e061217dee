#pragma once
// The volume of a Sony BRAVIA TV over JSON-RPC ("audio" service) with its pre-shared key. The
// requests belong to the Sony driver; until it is built every operation fails as unsupported.

#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/VolumeControl.h"

namespace halvorane {

class SonyBraviaControl : public UnsupportedVolumeControl {
public:
    SonyBraviaControl(SonyBravia::Link link, QString key);

    const SonyBravia::Link &link() const { return m_link; }
    const QString &key() const { return m_key; }

private:
    SonyBravia::Link m_link;
    QString m_key;
};

} // namespace halvorane
