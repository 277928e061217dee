#pragma once
// The volume and mute of a UPnP renderer through the four SOAP actions of RenderingControl:1.
// Every call is one request on the shared TV session; nothing is kept between calls. A TV that
// answers 401, 403 or 500 refused the command (`TVRefused`), which is not the same as silence.

#include "TVKit/TVRefused.h"
#include "TVKit/VolumeControl.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace halvorane {

class UPnPRenderingControl : public VolumeControl {
public:
    static constexpr int defaultPort = 9197;
    static constexpr auto defaultControlPath = "/upnp/control/RenderingControl1";
    static constexpr auto serviceType = "urn:schemas-upnp-org:service:RenderingControl:1";

    explicit UPnPRenderingControl(QString host);
    UPnPRenderingControl(QString host, int port, QString controlPath);

    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &controlPath() const { return m_controlPath; }
    // The control URL: the TV's address by the one rule (`tvURL`), the control path (with its
    // query) applied as a reference relative to it; invalid when they cannot form one.
    QUrl controlURL() const;

    QCoro::Task<qint64> readVolume() override;
    QCoro::Task<> writeVolume(qint64 volume) override;
    QCoro::Task<bool> readMute() override;
    QCoro::Task<> writeMute(bool muted) override;

    // The SOAP body of one action, exactly as sent.
    static QByteArray soapBody(const QString &action, const QString &arguments);

private:
    QCoro::Task<QString> sendSOAPAction(QString action, QString arguments);

    QString m_host;
    int m_port;
    QString m_controlPath;
};

} // namespace halvorane
