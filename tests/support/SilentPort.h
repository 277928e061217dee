#pragma once
// A loopback TCP port that neither accepts nor refuses: its listen queue is kept full, so the
// kernel drops every further connection attempt and the caller waits for its own time-out.

#include <QString>
#include <QtGlobal>
#include <vector>

namespace halvorane::test {

class SilentPort {
public:
    // Any free port on 127.0.0.1, or the one given at another loopback address.
    explicit SilentPort(const QString &address = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~SilentPort();
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;

    quint16 port() const { return m_port; }
    bool isValid() const { return m_port != 0; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    quint16 m_port = 0;
};

} // namespace halvorane::test
