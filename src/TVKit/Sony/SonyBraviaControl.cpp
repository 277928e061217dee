#include "TVKit/Sony/SonyBraviaControl.h"

namespace halvorane {

SonyBraviaControl::SonyBraviaControl(SonyBravia::Link link, QString key)
    : m_link(std::move(link)), m_key(std::move(key)) {}

} // namespace halvorane
