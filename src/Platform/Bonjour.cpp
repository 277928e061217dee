/*
 * Keeps the state and result list of a Bonjour browser, signalling only real changes, and hands
 * out the process-wide Bonjour object, which is the Avahi one unless another is installed.
 */
#include "Platform/Bonjour.h"

#include "Platform/AvahiBonjour.h"

namespace halvorane {

namespace {
Bonjour *installed = nullptr;

QString stateName(BonjourBrowserState state) {
    switch (state) {
    case BonjourBrowserState::setup: return QStringLiteral("setup");
    case BonjourBrowserState::ready: return QStringLiteral("ready");
    case BonjourBrowserState::waiting: return QStringLiteral("waiting");
    case BonjourBrowserState::failed: return QStringLiteral("failed");
    case BonjourBrowserState::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}
} // namespace

QString BonjourBrowser::stateText() const {
    const QString name = stateName(m_state);
    // Gives for example "waiting(avahi-daemon is not running)", or just "ready" when there is no
    // error text.
    return m_stateError.isEmpty() ? name : name + QLatin1Char('(') + m_stateError + QLatin1Char(')');
}

void BonjourBrowser::setState(BonjourBrowserState state, const QString &error) {
    // Cancelled is final, so late events cannot revive a browser. The same state with another
    // error text still counts as a change.
    if (m_state == BonjourBrowserState::cancelled || (state == m_state && error == m_stateError))
        return;
    m_state = state;
    m_stateError = error;
    emit stateChanged();
}

void BonjourBrowser::addResult(const BonjourService &service) {
    if (m_results.contains(service))
        return;
    m_results.append(service);
    emit resultsChanged();
}

void BonjourBrowser::removeResult(const BonjourService &service) {
    if (m_results.removeAll(service) > 0)
        emit resultsChanged();
}

void BonjourBrowser::clearResults() {
    if (m_results.isEmpty())
        return;
    m_results.clear();
    emit resultsChanged();
}

Bonjour &Bonjour::shared() {
    if (installed)
        return *installed;
    // Created at the first call that finds nothing installed, so a replacement set earlier keeps
    // the Avahi client from being made.
    static AvahiBonjour avahi;
    return avahi;
}

// Does not take ownership; null brings back the Avahi one.
void Bonjour::setShared(Bonjour *bonjour) { installed = bonjour; }

} // namespace halvorane
