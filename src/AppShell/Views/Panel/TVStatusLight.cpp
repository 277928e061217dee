/*
 * Paints a small circle whose colour is looked up from the store's status at every paint; no copy
 * of the status is kept, so the store must outlive the widget.
 */
#include "AppShell/Views/Panel/TVStatusLight.h"

#include "AppShell/Views/Kit/TVPalette.h"
#include "TVKit/TVStore.h"

#include <QPainter>

namespace halvorane {

namespace {

using Kind = TVStore::Status::Kind;

const TVDynamicColor &statusLightColor(Kind kind) {
    switch (kind) {
    case Kind::reachable: return TVPalette::green();
    case Kind::unreachable: return TVPalette::red();
    // Both states mean that nothing is known about the TV yet, so they share amber.
    case Kind::notConfigured:
    case Kind::checking: break;
    }
    return TVPalette::amber();
}

} // namespace

TVStatusLight::TVStatusLight(TVStore &store, QWidget *parent) : QWidget(parent), m_store(store) {
    setFixedSize(9, 9);
    setAccessibleName({});
}

void TVStatusLight::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(statusLightColor(m_store.status().kind()).resolve(this));
    painter.drawEllipse(rect());
}

} // namespace halvorane
