#pragma once
// PROVISIONAL (windows-try only): the report window's opener, until the set-up branch lands it.
namespace halvorane {
class AppServices;
inline void showCompatibilityReport(AppServices &) {}
} // namespace halvorane
