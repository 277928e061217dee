#pragma once
// Which chosen-TV records are Samsung TVs: a Samsung TV is chosen as a UPnP renderer, and its maker
// tells it apart.

namespace halvorane {

class TVIdentity;

// A UPnP record whose maker contains "samsung" in any letter case.
bool isSamsungTV(const TVIdentity &identity);

} // namespace halvorane
