#pragma once
// The chosen-TV record of a fake UPnP renderer, for tests and benchmarks that link TVKit.

#include "TVKit/TVIdentity.h"
#include "support/FakeUPnPRenderer.h"

namespace halvorane::test {

inline TVIdentity rendererIdentity(const FakeUPnPRenderer &renderer,
                                   const QString &udn = QStringLiteral("uuid:living-room")) {
    TVIdentity identity;
    identity.udn = udn;
    identity.friendlyName = QStringLiteral("[TV] Living Room");
    identity.manufacturer = QStringLiteral("Loopback Electronics");
    identity.modelName = QStringLiteral("LR-1");
    identity.host = renderer.host();
    identity.controlPort = renderer.port();
    identity.renderingControlPath = QString::fromLatin1(FakeUPnPRenderer::controlPath);
    return identity;
}

} // namespace halvorane::test
