#pragma once
// Addresses fixed when the program is built (CMake cache variables of the same names in upper
// case with the prefix HALVORANE_), empty unless the build sets them: a button that opens an
// empty address does nothing.

#include <QString>

namespace halvorane::BuildSettings {

// The product's web site and privacy policy, opened from About.
QString websiteAddress();
QString privacyPolicyAddress();
// Where the compatibility report goes: a support e-mail address and a WhatsApp Web chat address.
QString supportEmailAddress();
QString whatsAppWebAddress();

} // namespace halvorane::BuildSettings
