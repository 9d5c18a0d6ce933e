#pragma once

#include <QUrl>

#include <functional>

// Opens an address or file with the desktop's default program. Tests put a
// hook in place so nothing is started.
std::function<bool(const QUrl &)> &ShellOpenHook();
bool ShellOpenUrl(const QUrl &url);
