#pragma once
// What the chosen TV can do, as a set of flags. Only `TVIdentity::tvFeatures` computes a non-empty
// value; the empty set stands for a store without a chosen TV.

#include <QFlags>

namespace halvorane {

enum class TVFeature {
    absoluteVolume = 0x01,
    mute = 0x02,
    volumeSteps = 0x04,
    inputs = 0x08,
    remoteKeys = 0x10,
    apps = 0x20,
    text = 0x40,
};
Q_DECLARE_FLAGS(TVFeatures, TVFeature)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVFeatures)

} // namespace halvorane
