#include "einvoice/ksefqrcode.h"

#include "einvoice/ksefclientrunner.h"

void TaskMakeQRCode(TKsefClientRunner &Runner, const QString &QRCodeText, const QString &QRCodeFile,
                    QStringList &Log)
{
  Runner.RunClientCommand({QStringLiteral("makeqrcode"), QStringLiteral("-t"), QRCodeText,
                           QStringLiteral("-o"), QRCodeFile},
                          Log);
}
