/*
 * Plays several devices at once: one listener takes the searches, and each answering host has its
 * own sending socket, so a reply's source address is that host's. Calls to answer fill a list that
 * readSearches goes through for each search until clear empties it. The sending sockets and the
 * recorded searches outlast clear.
 */
#include "support/FakeSSDPResponder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace halvorane::test {

namespace {
const QHostAddress group(QStringLiteral("239.255.255.250"));

QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        if (interface.flags() & QNetworkInterface::IsLoopBack)
            return interface;
    return {};
}
} // namespace

FakeSSDPResponder::FakeSSDPResponder() : FakeSSDPResponder(loopbackInterface()) {}

FakeSSDPResponder::FakeSSDPResponder(const QNetworkInterface &interface) {
    // Sharing lets other sockets use the port too. The group is joined on the bound socket, so a
    // failed bind skips the join and leaves m_listening false.
    m_listening =
        m_listener.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) &&
        m_listener.joinMulticastGroup(group, interface);
    connect(&m_listener, &QUdpSocket::readyRead, this, &FakeSSDPResponder::readSearches);
}

FakeSSDPResponder::~FakeSSDPResponder() = default;

void FakeSSDPResponder::answer(const QString &host, const QByteArray &datagram, const QString &target) {
    senderFor(host);
    m_answers.append({host, datagram, target});
}

void FakeSSDPResponder::clear() { m_answers.clear(); }

void FakeSSDPResponder::flood(const QString &host, int count) {
    const QString renderer = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1");
    // The number goes into both USN and location: a count of 3 adds junk-0, junk-1 and junk-2 as
    // separate devices.
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        answer(host, reply(renderer, "uuid:junk-" + n + "::" + renderer, "http://" + host + ":49152/" + n + ".xml"));
    }
}

QByteArray FakeSSDPResponder::reply(const QString &st, const QString &usn, const QString &location,
                                    const QList<QPair<QByteArray, QByteArray>> &extraHeaders) {
    QByteArray text = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n";
    // An empty location or USN leaves its header out, so a test can build an incomplete reply.
    if (!location.isEmpty())
        text += "LOCATION: " + location.toUtf8() + "\r\n";
    text += "SERVER: Linux/5.0 UPnP/1.0 FakeDevice/1.0\r\n";
    text += "ST: " + st.toUtf8() + "\r\n";
    if (!usn.isEmpty())
        text += "USN: " + usn.toUtf8() + "\r\n";
    for (const auto &[name, value] : extraHeaders)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

void FakeSSDPResponder::readSearches() {
    // One readyRead can stand for several waiting datagrams, so the queue is emptied here.
    while (m_listener.hasPendingDatagrams()) {
        const QNetworkDatagram search = m_listener.receiveDatagram();
        if (!search.data().startsWith("M-SEARCH"))
            continue;
        m_searches.append(search.data());
        // The target is looked for in the whole datagram. Matching answers go out in the order
        // they were added, before searched() is emitted.
        for (const Answer &answer : m_answers)
            if (answer.target.isEmpty() || search.data().contains(answer.target.toUtf8()))
                senderFor(answer.host)
                    ->writeDatagram(answer.datagram, search.senderAddress(), quint16(search.senderPort()));
        emit searched();
    }
}

QUdpSocket *FakeSSDPResponder::senderFor(const QString &host) {
    auto &sender = m_senders[host];
    if (!sender) {
        sender = std::make_unique<QUdpSocket>();
        sender->bind(QHostAddress(host), 0);
    }
    return sender.get();
}

} // namespace halvorane::test
