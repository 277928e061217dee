#pragma once
// The Android TV remote session with one TV (TLS to port 6466, pinned to the TV's certificate): its
// volume keys, remote keys and typing. It does no input or output until its first operation.
// The session itself belongs to the Android TV driver; until it is built every operation that
// needs the TV fails with `TVError::unsupported`.

#include "TVKit/AndroidTV/BoxField.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <optional>

namespace halvorane {

// The Android TV key code of a remote key: digits 0-9 give 7 + the digit; none for keys it lacks.
std::optional<int> androidTVKeyCode(const TVRemoteKey &key);

class AndroidTVRemote : public VolumeKeyControl, public TVRemoteControl {
public:
    AndroidTVRemote(QString host, QString fingerprint, QString applicationName, bool wantsText);

    const QString &fingerprint() const { return m_fingerprint; }
    const QString &applicationName() const { return m_applicationName; }
    bool wantsText() const { return m_wantsText; }
    // What the TV reported of itself after connecting; empty until then.
    virtual QString model() const { return {}; }
    virtual QString vendor() const { return {}; }

    // Typing into the device's text box (a session that wants text). `textField` connects when
    // needed and waits a moment for the device's first report; the edits answer whether a text box
    // is open (with none open nothing is sent).
    virtual QCoro::Task<std::optional<BoxField>> textField();
    virtual QCoro::Task<bool> insertText(QString text);
    virtual QCoro::Task<bool> deleteBackward();
    virtual QCoro::Task<bool> pressEnter();

    QString host() const override { return m_host; }
    QString tvID() const override { return m_fingerprint; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override;

    QCoro::Task<KeyVolumeState> keyVolumeState() override;
    QCoro::Task<> stepVolume(bool up) override;
    QCoro::Task<> toggleMute() override;
    void observeVolumeReports(ReportHandler handler) override { m_reportHandler = std::move(handler); }
    QCoro::Task<> disconnect() override;

private:
    QString m_host;
    QString m_fingerprint;
    QString m_applicationName;
    bool m_wantsText;
    ReportHandler m_reportHandler;
};

} // namespace halvorane
