#pragma once

#include <QString>

#include <functional>

// Addresses of the maker's pages, build constants.
QString HomePageUrl();
QString OnlineHelpUrl();

// The display name of a KSeF environment identifier; set by the e-invoicing
// layer (which sits above the shell). Unset, the identifier is shown.
std::function<QString(const QString &env)> &KsefEnvironmentNameHook();
