#pragma once
// Addresses fixed when the program is built (CMake cache variables of the same names in upper
// case with the prefix HALVORANE_), empty unless the build sets them: a button that opens an
// empty address does nothing.

#include <QString>

namespace halvorane::BuildSettings {

// The product's web site and privacy policy, opened from About. (Where the compatibility report
// goes is set-up's: `AppShell/CompatibilityReportModel.h`.)
QString websiteAddress();
QString privacyPolicyAddress();

} // namespace halvorane::BuildSettings
