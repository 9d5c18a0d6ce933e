#pragma once

#include <QString>
#include <QStringList>

class TKsefClientRunner;

// The KSeF console's QR-code task: govlink's "makeqrcode" writes a PNG of the
// text into the file. A run that does not end "ok" raises an exception with
// govlink's reason; the caller still checks that the file exists. govlink's
// output is added to Log.
void TaskMakeQRCode(TKsefClientRunner &Runner, const QString &QRCodeText, const QString &QRCodeFile,
                    QStringList &Log);
