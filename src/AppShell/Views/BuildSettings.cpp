/*
 * Turns the address macros set by the build into strings; each macro must expand to a string
 * literal, because QStringLiteral accepts nothing else.
 */
#include "AppShell/Views/BuildSettings.h"

namespace halvorane::BuildSettings {

QString websiteAddress() { return QStringLiteral(HALVORANE_WEBSITE_ADDRESS); }
QString privacyPolicyAddress() { return QStringLiteral(HALVORANE_PRIVACY_POLICY_ADDRESS); }
QString supportEmailAddress() { return QStringLiteral(HALVORANE_SUPPORT_EMAIL_ADDRESS); }
QString whatsAppWebAddress() { return QStringLiteral(HALVORANE_WHATSAPP_WEB_ADDRESS); }

} // namespace halvorane::BuildSettings
