#pragma once

class QTranslator;

// Installs Qt's own Polish texts ("qtbase_pl": standard buttons, file
// dialogs, key names) from Qt's translations folder. The installed
// translator (owned by the application), or nullptr when the file is
// missing or does not load.
QTranslator *InstallQtTranslations();
