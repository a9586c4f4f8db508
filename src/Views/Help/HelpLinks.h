#pragma once

#include <QUrl>

// The product's legal pages on its own web site, opened in the browser from the help screen.
// Deployment values: change them here only.
namespace HelpLinks {

inline QUrl privacyPolicy()
{
    return QUrl(QStringLiteral("https://vellumcraft.app/privacy"));
}

inline QUrl terms()
{
    return QUrl(QStringLiteral("https://vellumcraft.app/terms"));
}

} // namespace HelpLinks
