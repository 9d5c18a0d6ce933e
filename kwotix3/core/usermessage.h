#pragma once

#include <QString>

#include <functional>

// Core code has no windows; errors that the user must see go through a hook
// the shell sets (an error box with the application's title). Until then
// they are logged.
using TErrorMessageHook = std::function<void(const QString &text)>;

void SetErrorMessageHook(TErrorMessageHook hook);
void ShowErrorMessage(const QString &text);
