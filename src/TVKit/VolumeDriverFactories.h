#pragma once
// The two factories that turn the chosen TV's record into the volume driver the store uses.

#include "TVKit/VolumeControl.h"
#include "TVKit/VolumeKeyControl.h"

#include <memory>

namespace halvorane {

class TVIdentity;

// UPnP RenderingControl, the TV's shared LG session, or a Sony control with the stored key (empty
// when none); `UnsupportedVolumeControl` for Android TV and Roku.
std::shared_ptr<VolumeControl> makeVolumeControl(const TVIdentity &identity);
// An Android TV remote or a Roku remote; none for the other kinds.
std::shared_ptr<VolumeKeyControl> makeVolumeKeyControl(const TVIdentity &identity);

} // namespace halvorane
