#pragma once
// The Roku driver (External Control Protocol over HTTP, port 8060): remote keys, app launches,
// typing, the next HDMI input and the volume keys, one object for both. It keeps no connection;
// its state is the text it has typed into the device's text field and its requests' turns.
//
// A Roku handles one request at a time, so this driver puts one on the wire at a time and the
// others wait their turn in order: their time-outs run only once they are sent. A volume step that
// has waited longer than `volumeBacklog` for its turn is dropped (without error), so a key held
// down on a slow TV stops working the volume soon after it is let go.

#include "CoreKit/Waiters.h"
#include "Platform/Clock.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <QObject>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace halvorane {

// The ECP key name of a plain remote key; none for keys a Roku lacks.
std::optional<QString> rokuKeyName(const TVRemoteKey &key);
// The ECP key that types one character: "Lit_" and the character, kept when it is a letter, mark
// or digit, else its UTF-8 bytes as "%XX".
QString rokuLiteralKey(const QString &character);

class RokuRemote : public QObject, public VolumeKeyControl, public TVRemoteControl {
public:
    // The longest a volume step waits for its turn before it is dropped.
    static constexpr std::chrono::seconds volumeBacklog{1};

    RokuRemote(QString host, QString tvID, const Clock &clock = Clock::continuous());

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
    enum class Press { key, volumeStep };
    // A request waiting for the one on the wire: resumed with true when it may go, false when it
    // is a volume step that waited too long.
    struct Turn {
        Waiters<bool> start;
        Clock::Instant queued{};
        Press press = Press::key;
    };

    QCoro::Task<> sendKey(TVRemoteKey key);
    QCoro::Task<> keypress(QString key, Press press = Press::key);
    QCoro::Task<QString> query(QString name);
    QCoro::Task<> launch(QString appID);
    QCoro::Task<> launchApp(TVApp app);
    // One POST or GET to the path in its turn; the answer checked. None for a dropped volume step.
    QCoro::Task<std::optional<QByteArray>> request(QByteArray verb, QString path, Press press = Press::key);
    // Whether the request may go: at once when none is on the wire, else in its turn. The one that
    // goes holds the wire until it hands it on.
    QCoro::Task<bool> takeTurn(Press press);
    // Hands the wire to the next waiting request, dropping volume steps that waited too long.
    void passTurn();

    QString m_host;
    QString m_tvID;
    QString m_typed;
    const Clock &m_clock;
    bool m_requesting = false;
    std::deque<std::unique_ptr<Turn>> m_turns;
    // Whether the drops of the current busy spell were logged.
    bool m_droppedLogged = false;
};

} // namespace halvorane
