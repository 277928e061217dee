#pragma once
// The search half of SSDP: one M-SEARCH multicast to 239.255.255.250:1900 on every attached network
// and the unicast answers collected within a fixed wait. A search never fails; problems give a
// shorter or empty list.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

namespace halvorane::SSDPSearch {

struct Advertisement {
    QString host;                   // the sender's IPv4 address, dotted decimal
    QMap<QString, QString> headers; // upper-cased names, trimmed names and values

    bool operator==(const Advertisement &) const = default;
};

struct Reply {
    QString host;
    QUrl location; // always "http" and always on `host`
    QString udn;   // "uuid:..." from the USN header

    bool operator==(const Reply &) const = default;
};

inline constexpr auto mediaRendererTarget = "urn:schemas-upnp-org:device:MediaRenderer:1";
// The distinct answers one search keeps: a device that floods it cannot crowd out the others.
inline constexpr qsizetype keptPerAddress = 64;
inline constexpr qsizetype keptPerSearch = 1024;

// Every distinct answer to one search, in order of arrival, up to the bounds above. Runs its
// socket off the main thread.
QCoro::Task<QList<Advertisement>> advertisements(QString target, int maxDelay, std::chrono::milliseconds wait);
// The media renderers that answer within 2 s, with a usable description URL and UDN.
QCoro::Task<QList<Reply>> searchMediaRenderers();
// The renderer search's filter: of the answers with a usable description URL and UDN, the first of
// each distinct reply, in order; logs the replies.
QList<Advertisement> mediaRendererAnswers(const QList<Advertisement> &found);
// An answer's reply: none without a plain "http" LOCATION on the sender or a "uuid:" USN.
std::optional<Reply> mediaRendererReply(const Advertisement &advertisement);
// The LOCATION header as a URL, only when it is plain "http" on the sender's own address.
std::optional<QUrl> httpLocation(const QString &host, const QMap<QString, QString> &headers);

// An interface the search goes out on.
struct MulticastInterface {
    QString name;
    int index = 0;

    bool operator==(const MulticastInterface &) const = default;
};

// The steps of a search, for its callers' tests.
QByteArray searchRequest(const QString &target, int maxDelay);
// The interfaces that are up, can multicast and have an IPv4 address.
QList<MulticastInterface> multicastInterfaces();
// Sends the request once on each interface, so a device on any attached network hears it; an
// interface that fails is logged and skipped. With no interface the routing table chooses. False
// when the request went out nowhere.
bool sendSearch(int fd, const QByteArray &request, const QList<MulticastInterface> &interfaces);
std::optional<Advertisement> parseAdvertisement(const QString &text, const QString &sender);
// Blocks for `wait` (plus at most one 200 ms receive).
QList<Advertisement> ssdpAdvertisements(const QString &target, int maxDelay, std::chrono::milliseconds wait);

} // namespace halvorane::SSDPSearch
