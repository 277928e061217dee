/*
 * Finds devices on the local network by sending one search datagram per usable interface and
 * gathering what comes back. Control runs from searchMediaRenderers through advertisements to the
 * blocking ssdpAdvertisements on a pool thread, and the list returns through a future. While the
 * wait lasts, raw datagrams are only stored; parsing into advertisements and filtering into
 * replies follow once the socket is closed. No state outlives a search, since the socket and the
 * kept datagrams belong to a single ssdpAdvertisements call.
 */
#include "TVKit/SSDPSearch.h"

#include "Platform/Clock.h"
#include "TVKit/HostText.h"
#include "TVKit/NetworkLog.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QNetworkInterface>
#include <QPromise>
#include <QThreadPool>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvorane::SSDPSearch {

namespace {

constexpr auto multicastAddress = "239.255.255.250";
constexpr quint16 multicastPort = 1900;
constexpr int receiveBufferSize = 4096;
// Room in the socket's queue for a burst of answers while the loop drains it; the system grants at
// most its net.core.rmem_max.
constexpr int socketQueueBytes = 1 << 20;

// CR and LF count separately, so "\r\n" yields an empty line between them, which nonEmptyLines
// drops.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// Blank lines vanish, so the one that closes an HTTP header block does not stop the reading:
// "A\r\n\r\nB" gives "A" and "B".
QStringList nonEmptyLines(const QString &text) {
    QStringList lines;
    QString line;
    for (QChar c : text) {
        if (!isLineBreak(c)) {
            line.append(c);
        } else if (!line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
    }
    // Text that ends without a line break still yields its last line.
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// True when the whole request was handed to the system. sendSearch reads errno after a false
// return, so no call that may change it belongs between the two.
bool sendSearchDatagram(int fd, const QByteArray &request) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(multicastPort);
    inet_pton(AF_INET, multicastAddress, &address.sin_addr);
    const ssize_t sent = sendto(fd, request.constData(), size_t(request.size()), 0,
                                reinterpret_cast<const sockaddr *>(&address), sizeof address);
    return sent == request.size();
}

bool sendSearchDatagramOn(int fd, const QByteArray &request, const MulticastInterface &interface) {
    ip_mreqn choice{};
    choice.imr_ifindex = interface.index;
    // The chosen interface stays set on the socket, so it is set anew before each send. If setting
    // it fails nothing is sent; otherwise the datagram would leave by the interface chosen before.
    return setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof choice) == 0 && sendSearchDatagram(fd, request);
}

// One datagram as it came: its sender's IPv4 address and its bytes, cut to the receive buffer.
struct Datagram {
    in_addr_t sender;
    QByteArray bytes;
};

// None on a time-out, an error or an empty datagram alike; the caller's loop just looks at the
// clock and tries again. It relies on the receive time-out set on the socket, without which a
// quiet network would hold the call past the wait.
std::optional<Datagram> receiveDatagram(int fd) {
    char buffer[receiveBufferSize] = {};
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t received =
        recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&sender), &senderLength);
    if (received <= 0)
        return std::nullopt;
    return Datagram{sender.sin_addr.s_addr, QByteArray(buffer, received)};
}

// The address stays in network byte order, as recvfrom gave it and inet_ntop expects it.
// httpLocation later compares this text with the URL's host.
QString hostText(in_addr_t address) {
    char host[INET_ADDRSTRLEN] = {};
    const in_addr sender{address};
    inet_ntop(AF_INET, &sender, host, sizeof host);
    return QString::fromLatin1(host);
}

// The distinct datagrams of one search in order of arrival, at most `keptPerAddress` from one
// sender and `keptPerSearch` in all, so that a device flooding the search leaves room for every
// other. Keeping one is cheap, and reading waits until the search is over: the socket is drained
// as fast as answers arrive and its queue does not overflow in a burst.
class Datagrams {
public:
    // Duplicates are looked for within one sender, so equal bytes from two devices both stay. With
    // 64 per sender and 1024 in all, it takes 16 senders at their limit to fill the search.
    void keep(Datagram datagram) {
        if (m_arrived.size() >= keptPerSearch)
            return;
        QList<QByteArray> &fromSender = m_bySender[datagram.sender];
        if (fromSender.size() >= keptPerAddress || fromSender.contains(datagram.bytes))
            return;
        // The bytes are copied into the sender's list before the datagram is moved away; the other
        // order would record emptied bytes and break the duplicate check.
        fromSender.append(datagram.bytes);
        m_arrived.append(std::move(datagram));
    }

    QList<Advertisement> advertisements() const {
        QList<Advertisement> found;
        for (const Datagram &datagram : m_arrived) {
            auto advertisement = parseAdvertisement(QString::fromUtf8(datagram.bytes), hostText(datagram.sender));
            // A second check for duplicates: datagrams with different bytes, such as the same
            // headers in another order, can parse to equal advertisements.
            if (advertisement && !found.contains(*advertisement))
                found.append(std::move(*advertisement));
        }
        return found;
    }

private:
    QList<Datagram> m_arrived;
    QHash<in_addr_t, QList<QByteArray>> m_bySender;
};

} // namespace

// The maximum delay is in seconds, and devices spread their answers over it, so the caller's wait
// should be longer: the renderer search asks for 1 s and listens for 2 s.
QByteArray searchRequest(const QString &target, int maxDelay) {
    return (QStringLiteral("M-SEARCH * HTTP/1.1\r\nHOST: ") + QLatin1String(multicastAddress) + QLatin1Char(':') +
            QString::number(multicastPort) + QStringLiteral("\r\nMAN: \"ssdp:discover\"\r\n") + QStringLiteral("MX: ") +
            QString::number(maxDelay) + QStringLiteral("\r\nST: ") + target + QStringLiteral("\r\n\r\n"))
        .toUtf8();
}

QList<MulticastInterface> multicastInterfaces() {
    QList<MulticastInterface> found;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        const auto entries = interface.addressEntries();
        // The search socket is IPv4, so an interface with nothing but IPv6 addresses could not
        // carry the request.
        const bool hasIPv4 = std::any_of(entries.cbegin(), entries.cend(), [](const QNetworkAddressEntry &entry) {
            return entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::CanMulticast) && hasIPv4)
            found.append({interface.name(), interface.index()});
    }
    return found;
}

bool sendSearch(int fd, const QByteArray &request, const QList<MulticastInterface> &interfaces) {
    if (interfaces.isEmpty()) {
        if (sendSearchDatagram(fd, request))
            return true;
        // Saved first, because building the log text may overwrite errno.
        const int error = errno;
        networkLog().error(QStringLiteral("SSDP send failed: errno=") + QString::number(error));
        return false;
    }
    bool sent = false;
    for (const MulticastInterface &interface : interfaces) {
        if (sendSearchDatagramOn(fd, request, interface)) {
            sent = true;
            continue;
        }
        const int error = errno;
        networkLog().error(QStringLiteral("SSDP send failed on ") + interface.name + QStringLiteral(": errno=") +
                           QString::number(error));
    }
    return sent;
}

std::optional<Advertisement> parseAdvertisement(const QString &text, const QString &sender) {
    const QStringList lines = nonEmptyLines(text);
    // The status line needs just "200" somewhere in it: "HTTP/1.1 200 OK" passes, "NOTIFY *
    // HTTP/1.1" does not.
    if (lines.isEmpty() || !lines.first().contains(QLatin1String("200")))
        return std::nullopt;
    Advertisement advertisement{sender, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // The first colon splits the line, so "USN: uuid:1::x" gives the name "USN" and the whole
        // value "uuid:1::x". When a header repeats, its last value stays.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        advertisement.headers.insert(trimmingBlanks(QStringView(line).left(colon)).toUpper(),
                                     trimmingBlanks(QStringView(line).mid(colon + 1)));
    }
    return advertisement;
}

QList<Advertisement> ssdpAdvertisements(const QString &target, int maxDelay, std::chrono::milliseconds wait) {
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        networkLog().error(QStringLiteral("SSDP socket failed: errno=") + QString::number(errno));
        return {};
    }
    // Zero seconds and 200000 microseconds: recvfrom returns at least that often, so the loop
    // below can notice that the wait is over.
    timeval receiveTimeout{0, 200000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketQueueBytes, sizeof socketQueueBytes);
    // The socket options come before the send, so the larger queue is in place when the first
    // answers arrive.
    if (!sendSearch(fd, searchRequest(target, maxDelay), multicastInterfaces())) {
        close(fd);
        return {};
    }
    Datagrams received;
    const Clock &clock = Clock::continuous();
    const Clock::Instant start = clock.now();
    while (clock.now() - start < wait) {
        if (auto datagram = receiveDatagram(fd))
            received.keep(std::move(*datagram));
    }
    close(fd);
    return received.advertisements();
}

QCoro::Task<QList<Advertisement>> advertisements(QString target, int maxDelay, std::chrono::milliseconds wait) {
    // A QPromise cannot be copied, so the job holds it through a shared pointer. The job captures
    // values alone and can finish even if the awaiting coroutine is gone.
    auto promise = std::make_shared<QPromise<QList<Advertisement>>>();
    QFuture<QList<Advertisement>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, target, maxDelay, wait] {
        promise->addResult(ssdpAdvertisements(target, maxDelay, wait));
        promise->finish();
    });
    co_return co_await future;
}

std::optional<QUrl> httpLocation(const QString &host, const QMap<QString, QString> &headers) {
    const auto location = headers.constFind(QStringLiteral("LOCATION"));
    if (location == headers.cend())
        return std::nullopt;
    const QUrl url(*location, QUrl::StrictMode);
    // The hosts are compared as text: a LOCATION with a DNS name is refused even if that name
    // resolves to the sender.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host(QUrl::FullyEncoded) != host)
        return std::nullopt;
    // QUrl lower-cases the scheme it parses; the rule compares it as written.
    if (!location->startsWith(QLatin1String("http:")))
        return std::nullopt;
    return url;
}

std::optional<Reply> mediaRendererReply(const Advertisement &advertisement) {
    const auto location = httpLocation(advertisement.host, advertisement.headers);
    const auto usn = advertisement.headers.constFind(QStringLiteral("USN"));
    if (!location || usn == advertisement.headers.cend())
        return std::nullopt;
    // The part before the first "::" is the device: "uuid:1::urn:x" gives "uuid:1". A USN without
    // "::" is taken whole.
    const QString udn = usn->section(QStringLiteral("::"), 0, 0);
    if (!udn.startsWith(QLatin1String("uuid:")))
        return std::nullopt;
    return Reply{advertisement.host, *location, udn};
}

QList<Advertisement> mediaRendererAnswers(const QList<Advertisement> &found) {
    QList<Advertisement> kept;
    QList<Reply> replies;
    QStringList hosts;
    for (const Advertisement &advertisement : found) {
        const std::optional<Reply> reply = mediaRendererReply(advertisement);
        // Compared by reply, not by advertisement: two answers that differ just in a header such
        // as DATE make the same reply, and the first one stays.
        if (!reply || replies.contains(*reply))
            continue;
        kept.append(advertisement);
        replies.append(*reply);
        hosts.append(reply->host);
    }
    networkLog().info(QStringLiteral("SSDP search: ") + QString::number(replies.size()) + QStringLiteral(" replies ") +
                      hosts.join(QStringLiteral(", ")));
    return kept;
}

QCoro::Task<QList<Reply>> searchMediaRenderers() {
    const auto found = co_await advertisements(QString::fromLatin1(mediaRendererTarget), 1, std::chrono::seconds(2));
    const QList<Advertisement> answers = mediaRendererAnswers(found);
    QList<Reply> replies;
    for (const Advertisement &advertisement : answers)
        replies.append(*mediaRendererReply(advertisement));
    co_return replies;
}

} // namespace halvorane::SSDPSearch
