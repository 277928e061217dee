#pragma once
// A TV driver for remote keys (and, as Android TV and Roku drivers are, for key volume) whose
// answers the test scripts: each key can be held until the test releases it, answered as a
// connection just granted, or failed with an error. It answers its status check only at the
// hosts the test lists. Every key sent is recorded.

#include "Platform/Error.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace halvorane::test {

class ScriptedRemote : public QObject, public TVRemoteControl, public VolumeKeyControl {
    Q_OBJECT
public:
    // What a key gets: true for a connection just granted anew; a thrown error fails it.
    using Answer = std::function<bool(const TVRemoteKey &)>;

    ScriptedRemote(QString host, QString tvID, QStringList answeringHosts = {});

    template <typename Kind>
    static Answer failing(Kind kind) {
        return [kind](const TVRemoteKey &) -> bool { raise(kind); };
    }

    Answer answer;               // every key arrives when empty
    bool holds = false;          // keys wait for `release()` while set
    QList<TVRemoteKey> attempts; // every key tried
    QList<TVRemoteKey> sent;     // the keys that arrived
    int inFlight = 0;
    int closes = 0;
    int statusChecks = 0;

    // Lets every waiting key go on.
    void release() { emit released(); }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override { ++closes; }

    QCoro::Task<KeyVolumeState> keyVolumeState() override;
    QCoro::Task<> stepVolume(bool) override { co_return; }
    QCoro::Task<> toggleMute() override { co_return; }
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }

signals:
    void released();
    void keyArrived();

private:
    QString m_host;
    QString m_tvID;
    QStringList m_answering;
};

} // namespace halvorane::test
