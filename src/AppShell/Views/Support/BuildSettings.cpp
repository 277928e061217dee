/*
 * Returns the two addresses from build macros, which must be string literals for QStringLiteral to
 * compile.
 */
#include "AppShell/Views/Support/BuildSettings.h"

namespace halvorane::BuildSettings {

QString websiteAddress() { return QStringLiteral(HALVORANE_WEBSITE_ADDRESS); }
QString privacyPolicyAddress() { return QStringLiteral(HALVORANE_PRIVACY_POLICY_ADDRESS); }

} // namespace halvorane::BuildSettings
