#pragma once
// Every web address the onboarding and help screens open, in one place.
// The support and home-page addresses are placeholders: the project has no
// web site yet, so they lead nowhere (the README says so).

#include <QString>

namespace OnboardingLinks {

// ExifTool's own site, its domain as the texts show it, and its author.
inline const QString exifToolSite = QStringLiteral("https://exiftool.org/");
inline const QString exifToolDomain = QStringLiteral("exiftool.org");
inline const QString exifToolAuthor = QStringLiteral("Phil Harvey");

// The maker's support page and home page (reserved example domain).
inline const QString supportPage = QStringLiteral("https://brindell.example/support");
inline const QString homePage = QStringLiteral("https://brindell.example/");

} // namespace OnboardingLinks
