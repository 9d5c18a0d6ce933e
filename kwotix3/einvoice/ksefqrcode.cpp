/*
 * Has govlink draw a text as a QR code into a file and turns any status other than "ok" into an
 * exception.
 */
#include "einvoice/ksefqrcode.h"

#include "core/exception.h"
#include "einvoice/ksefclientrunner.h"

void TaskMakeQRCode(TKsefClientRunner &Runner, const QString &QRCodeText, const QString &QRCodeFile,
                    QStringList &Log)
{
  Runner.RunClientCommand({QStringLiteral("makeqrcode"), QStringLiteral("-t"), QRCodeText,
                           QStringLiteral("-o"), QRCodeFile},
                          Log);
  // An empty Error beside a status other than "ok" is reported as a command that gave no result.
  const TKsefResponse &r = Runner.Parser.Response;
  if (r.Status != QLatin1String("ok"))
    throw Exception(QStringLiteral("program govlink nie utworzył kodu QR (") +
                    (r.Error.isEmpty() ? QStringLiteral("brak wyniku polecenia") : r.Error) +
                    QStringLiteral(")."));
}
