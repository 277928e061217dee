#pragma once
// The remote-control session with one paired Android TV (TLS to port 6466, pinned to the TV's
// certificate from pairing): it connects on first use, answers the TV's handshake and pings, and
// keeps what the TV reports (its volume and the text box open on its screen). Over it go remote
// keys, the volume keys, app links and text edits. It does no input or output until its first
// operation, and nothing reconnects by itself: the next operation after a drop connects again.

#include "CoreKit/Waiters.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace halvorane {

class TLSMessageConnection;

class AndroidTVRemote : public QObject, public VolumeKeyControl, public TVRemoteControl {
    Q_OBJECT
public:
    static constexpr quint16 port = 6466;

    struct Timeouts {
        std::chrono::milliseconds open{5000};      // the TLS handshake
        std::chrono::milliseconds handshake{5000}; // from the open link to the TV's set-active or start
        std::chrono::milliseconds silence{16000};  // without a message the link is dropped
        std::chrono::milliseconds textWait{1000};  // for the first text-box report
        std::chrono::milliseconds echoWait{1000};  // for the TV's report after a text edit
        std::chrono::milliseconds echoPoll{5};
    };

    AndroidTVRemote(QString host, QString fingerprint, QString appName, bool wantsText);
    ~AndroidTVRemote() override;
    // A session for shared owners, deleted from the event loop.
    static std::shared_ptr<AndroidTVRemote> make(QString host, QString fingerprint, QString appName, bool wantsText);

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }

    const QString &fingerprint() const { return m_fingerprint; }
    const QString &appName() const { return m_appName; }
    bool wantsText() const { return m_wantsText; }
    // What the TV reported of itself after connecting; empty until then.
    virtual QString model() const { return m_model; }
    virtual QString vendor() const { return m_vendor; }
    bool isConnected() const { return m_connection != nullptr; }

    // Returns once a link is open on which the TV finished its handshake, connecting first when
    // there is none; a caller that comes while a connect is under way waits for that one.
    QCoro::Task<> ensureReady();
    // Fails every caller waiting in `ensureReady`.
    void failReadyWaiters(AndroidTVError error);
    // Drops the link (no log line); waiting callers fail with `AndroidTVError::noResponse`.
    QCoro::Task<> disconnect() override;

    // ---- Operations ----

    // Sends one message on the ready link and logs it as label + " sent".
    QCoro::Task<> sendMessage(QByteArray message, QString label);
    QCoro::Task<> sendKeyCode(int code);
    // A remote key or an app link; keys without an Android code send nothing.
    QCoro::Task<> sendKey(TVRemoteKey key);
    // The TV's text box, waiting up to `textWait` for its first report on this link. Virtual, like
    // the edits below, so that a typist's tests can script the device.
    virtual QCoro::Task<std::optional<BoxField>> textField();
    // Each answers false, sending nothing, when no text box is open.
    virtual QCoro::Task<bool> insertText(QString text);
    virtual QCoro::Task<bool> deleteBackward();
    virtual QCoro::Task<bool> pressEnter();
    // One input-method edit of positions start to end, then up to `echoWait` for the TV's report.
    QCoro::Task<> applyEdit(QString text, qint64 start, qint64 end, qint64 fieldCounter);

    // ---- TVRemoteControl ----
    QString host() const override { return m_host; }
    QString tvID() const override { return m_fingerprint; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    // Starts a task that disconnects.
    void closeRemote() override;

    // ---- VolumeKeyControl ----
    QCoro::Task<KeyVolumeState> keyVolumeState() override;
    QCoro::Task<> stepVolume(bool up) override;
    QCoro::Task<> toggleMute() override;
    void observeVolumeReports(ReportHandler handler) override { m_handler = std::move(handler); }

private:
    using Link = std::shared_ptr<TLSMessageConnection>;

    QCoro::Task<> connect();
    std::exception_ptr classifiedFailure(const Link &link, std::exception_ptr error) const;
    QCoro::Task<> watchHandshake(Link link);
    QCoro::Task<> receiveLoop(Link link);
    QCoro::Task<> handle(AndroidTVMessages::RemoteEvent event, Link link);
    void applyVolume(const AndroidTVMessages::Volume &volume);
    void applyTextField(const AndroidTVMessages::TextField &report);
    void markReady(const Link &link);
    void connectionFailed(const Link &link, std::exception_ptr error);
    void dropLink();
    void releaseReadyWaiters(std::exception_ptr error);
    qint64 requestedFeatures() const;

    QString m_host;
    QString m_fingerprint;
    QString m_appName;
    bool m_wantsText;
    Timeouts m_timeouts;

    std::optional<BoxField> m_field;
    qint64 m_imeCounter = 0;
    qint64 m_reports = 0;
    bool m_hasTextInfo = false;
    Waiters<bool> m_textInfoWaiters;

    Link m_connection;
    bool m_connecting = false;
    // Callers that came while a connect was under way; resumed with its failure or none.
    Waiters<std::exception_ptr> m_connectWaiters;
    // Callers of `ensureReady` waiting for the handshake; resumed with its failure or none.
    Waiters<std::exception_ptr> m_readyWaiters;
    // The link on which the TV finished its handshake; readiness is that link's alone.
    TLSMessageConnection *m_readyLink = nullptr;
    KeyVolumeState m_state;
    ReportHandler m_handler;
    QString m_model;
    QString m_vendor;
};

} // namespace halvorane
