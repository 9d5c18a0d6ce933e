#pragma once

#include "einvoice/ksefclientrunner.h"

#include <QString>
#include <QStringList>

// govlink's "downloadfile" with the progress file "progress.txt" of the
// program's data folder and the download time-out; Runner.OnProgress gets
// the progress while it runs (no earlier run's file is read as this one's, and
// none is left). The output path is left out when empty (govlink
// then chooses one). Raises "Błąd pobierania. " and govlink's error text when
// the download did not succeed.
void TaskDownloadFile(TKsefClientRunner &Runner, const QString &Url, const QString &OutputPath,
                      QStringList &Log);
