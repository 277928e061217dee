#pragma once
// trayer, an XEmbed tray at the top right of the screen, holding the tray while the object lives.
// `panel` adds trayer's own options for the look of its panel.

#include <QProcess>
#include <QStringList>

namespace halvorane::test {

class Trayer {
public:
    explicit Trayer(const QStringList &panel = {"--transparent", "false"}) {
        m_process.start("trayer", QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                              "32", "--SetDockType", "true"} +
                                      panel);
        m_process.waitForStarted();
    }
    ~Trayer() {
        m_process.terminate();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

} // namespace halvorane::test
