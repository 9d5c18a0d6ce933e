#pragma once

class QWidget;
class TSettingsManager;

// Keeps a window's bounds in the settings manager's "Forms" list under its
// class name followed by "Bounds" (a window without a class of its own: its
// object name); restoring fits them to all screens.
void SaveFormBounds(TSettingsManager &manager, const QWidget *form, bool OnlyPosition = false);
void LoadFormBounds(TSettingsManager &manager, QWidget *form, bool OnlyPosition = false);
