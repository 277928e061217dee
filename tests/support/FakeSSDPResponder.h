#pragma once
// Answers SSDP searches on loopback like devices on a network: it joins 239.255.255.250:1900 and
// sends its scripted datagrams, each from the loopback address of the device that "answers". Made
// with an interface, it listens there instead, and answers from that interface's addresses.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QUdpSocket>
#include <memory>

namespace halvorane::test {

class FakeSSDPResponder : public QObject {
    Q_OBJECT
public:
    FakeSSDPResponder();
    explicit FakeSSDPResponder(const QNetworkInterface &interface);
    ~FakeSSDPResponder() override;

    bool isListening() const { return m_listening; }
    // Sends `datagram` from `host` in answer to every search whose ST contains `target` (any when empty).
    // The socket it is sent from is opened now, in the network this thread is in.
    void answer(const QString &host, const QByteArray &datagram, const QString &target = {});
    void clear();
    // A device gone wrong: `count` distinct media renderer replies from `host` to every search.
    void flood(const QString &host, int count);
    // A well-formed search reply.
    static QByteArray reply(const QString &st, const QString &usn, const QString &location,
                            const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});

    int searchesSeen() const { return m_searches.size(); }
    const QList<QByteArray> &searches() const { return m_searches; }

signals:
    void searched();

private:
    struct Answer {
        QString host;
        QByteArray datagram;
        QString target;
    };
    void readSearches();
    QUdpSocket *senderFor(const QString &host);

    QUdpSocket m_listener;
    bool m_listening = false;
    QList<Answer> m_answers;
    QList<QByteArray> m_searches;
    std::map<QString, std::unique_ptr<QUdpSocket>> m_senders;
};

} // namespace halvorane::test
