/*
 * Makes a TCP port where new connections hang instead of being accepted or refused. The
 * constructor listens without ever accepting and fills the queue with its own sockets, which must
 * stay open until the destructor for the port to remain silent.
 */
#include "support/SilentPort.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvorane::test {

namespace {

sockaddr_in loopback(const QString &host, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Needs a numeric IPv4 address; host names are not looked up.
    inet_pton(AF_INET, host.toLatin1().constData(), &address.sin_addr);
    return address;
}

// True when a non-blocking connect completed within 100 ms, i.e. the listen queue took it.
bool connectsAtOnce(int fd, const QString &host, quint16 port) {
    const sockaddr_in address = loopback(host, port);
    // Without this, `connect` would block on the full queue.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, 100) == 1;
}

} // namespace

SilentPort::SilentPort(const QString &host, quint16 port) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    // Lets a fixed port be bound again while old connections linger in TIME_WAIT.
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address = loopback(host, port);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_listener, 0) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // For port 0 the system picks one, so the real number comes from `getsockname`.
    const quint16 bound = ntohs(address.sin_port);
    // Fill the queue until an attempt hangs; that attempt stays pending too.
    for (int i = 0; i < 8; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM, 0);
        m_fillers.push_back(filler);
        // If two fillers connect and the third hangs, all three are kept and the port is
        // published.
        if (!connectsAtOnce(filler, host, bound)) {
            m_port = bound;
            return;
        }
    }
}

SilentPort::~SilentPort() {
    for (int fd : m_fillers)
        close(fd);
    if (m_listener >= 0)
        close(m_listener);
}

} // namespace halvorane::test
