/*
 * Holds the two values the panel's layout follows, handing new ones to updateObserved together
 * with the signal to emit, and brings hardware, key tap, screens and TV up to date on request.
 */
#include "AppShell/Views/Panel/MenuModel.h"

#include "AppShell/AppServices.h"
#include "CoreKit/DetachedTask.h"
#include "CoreKit/Observed.h"

#include <QGuiApplication>

namespace halvorane {

MenuModel::MenuModel(AppServices &services, QObject *parent) : QObject(parent), m_services(services) {
    countScreens = [] { return int(QGuiApplication::screens().size()); };
}

void MenuModel::setPanelDetached(bool detached) {
    updateObserved(m_isPanelDetached, detached, [this] { emit isPanelDetachedChanged(); });
}

void MenuModel::refresh() {
    m_services.cec().refreshHardwareCount();
    m_services.keyRouter().refreshKeyTap();
    updateObserved(m_screenCount, countScreens(), [this] { emit screenCountChanged(); });
    TVStore &store = m_services.tvStore();
    // The check runs detached, so its result arrives after refresh() has returned.
    if (store.selected())
        startDetached(&store, &TVStore::refreshStatus);
}

} // namespace halvorane
