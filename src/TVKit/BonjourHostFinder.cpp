/*
 * Finds one named service by chaining two Bonjour steps, a browse and then a resolve, while a
 * single-shot timer races both. Every outcome goes through finish(), which keeps the first one and
 * emits finished; run() stays suspended on that signal until then.
 */
#include "TVKit/BonjourHostFinder.h"

#include "CoreKit/PreciseTimer.h"
#include "TVKit/HostText.h"

#include <QCoro/QCoroSignal>

namespace halvorane {

BonjourHostFinder::BonjourHostFinder(QString name, QString type, Bonjour &bonjour)
    : m_name(std::move(name)), m_type(std::move(type)), m_bonjour(bonjour) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

QCoro::Task<std::optional<QString>> BonjourHostFinder::run(std::chrono::milliseconds timeout) {
    m_browser = m_bonjour.browse(m_type);
    connect(m_browser.get(), &BonjourBrowser::resultsChanged, this, &BonjourHostFinder::handleResults);
    PreciseTimer::start(m_timeout, timeout);
    // finish() may already have run by now. Its signal would then be gone, and waiting for it
    // would never end.
    if (!m_finished)
        co_await qCoro(this, &BonjourHostFinder::finished);
    const std::optional<QString> address = m_address; // g++ 12 moves a member named in co_return
    co_return address;
}

void BonjourHostFinder::handleResults() {
    if (m_connection)
        return;
    for (const BonjourService &service : m_browser->results()) {
        if (service.name != m_name)
            continue;
        m_connection = m_bonjour.resolve(service);
        // An answer that is not IPv4 makes ipv4Text() give none, which ends the search as not
        // found.
        connect(m_connection.get(), &BonjourResolution::resolved, this,
                [this](const BonjourResolved &result) { finish(ipv4Text(result.address)); });
        connect(m_connection.get(), &BonjourResolution::failed, this, [this] { finish(std::nullopt); });
        return;
    }
}

void BonjourHostFinder::finish(std::optional<QString> address) {
    if (m_finished)
        return;
    // Set before the cancels below, so a signal they raise cannot run this a second time.
    m_finished = true;
    m_address = std::move(address);
    m_timeout.stop();
    if (m_browser)
        m_browser->cancel();
    if (m_connection)
        m_connection->cancel();
    emit finished();
}

} // namespace halvorane
