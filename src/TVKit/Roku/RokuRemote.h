#pragma once
// The Roku driver (External Control Protocol over HTTP, port 8060): remote keys, app launches,
// typing, the next HDMI input and the volume keys, one object for both. It keeps no connection;
// its one state is the text it has typed into the device's text field.

#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <QObject>
#include <optional>

namespace halvorane {

// The ECP key name of a plain remote key; none for keys a Roku lacks.
std::optional<QString> rokuKeyName(const TVRemoteKey &key);
// The ECP key that types one character: "Lit_" and the character, kept when it is a letter, mark
// or digit, else its UTF-8 bytes as "%XX".
QString rokuLiteralKey(const QString &character);

class RokuRemote : public QObject, public VolumeKeyControl, public TVRemoteControl {
public:
    RokuRemote(QString host, QString tvID, QString typed = {});

    // What this driver has typed into the device's text field since the last end of text.
    const QString &typed() const { return m_typed; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override {}

    QCoro::Task<KeyVolumeState> keyVolumeState() override;
    QCoro::Task<> stepVolume(bool up) override;
    QCoro::Task<> toggleMute() override;
    // A Roku never reports its volume.
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }

    // Brings the device's text field from `typed` to the text: backspaces, then the new characters.
    QCoro::Task<> updateText(QString text);
    QCoro::Task<> switchToNextInput();

private:
    QCoro::Task<> sendKey(TVRemoteKey key);
    QCoro::Task<> keypress(QString key);
    QCoro::Task<QString> query(QString name);
    QCoro::Task<> launch(QString appID);
    QCoro::Task<> launchApp(TVApp app);
    // One POST or GET to the path; the answer checked.
    QCoro::Task<QByteArray> request(QByteArray verb, QString path);

    QString m_host;
    QString m_tvID;
    QString m_typed;
};

} // namespace halvorane
