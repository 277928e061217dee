#pragma once
// Where does the Bonjour service of a given name and type answer right now? Browses the type,
// resolves the first service of that name and gives its IPv4 address once, or none on time-out.

#include "Platform/Bonjour.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <chrono>
#include <optional>

namespace halvorane {

class BonjourHostFinder : public QObject {
    Q_OBJECT
public:
    BonjourHostFinder(QString name, QString type, Bonjour &bonjour = Bonjour::shared());

    // One call per finder. Never fails; none means not found.
    QCoro::Task<std::optional<QString>> run(std::chrono::milliseconds timeout);

signals:
    void finished();

private:
    void handleResults();
    void finish(std::optional<QString> address);

    QString m_name;
    QString m_type;
    Bonjour &m_bonjour;
    BonjourBrowserPtr m_browser;
    BonjourResolutionPtr m_connection; // the first matching service; never replaced
    QTimer m_timeout;
    bool m_finished = false;
    std::optional<QString> m_address;
};

} // namespace halvorane
