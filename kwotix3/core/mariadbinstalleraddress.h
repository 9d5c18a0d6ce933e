#pragma once

#include <QString>

// The download address of the MariaDB server installer that the version
// check delivered (https only); empty when none came, and the installer
// window then uses its built-in address.
QString &MariaDbInstallerAddress();
