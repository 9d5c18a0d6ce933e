#include "einvoice/ksefdownloadtask.h"

#include "core/exception.h"
#include "core/pathtool.h"

void TaskDownloadFile(TKsefClientRunner &Runner, const QString &Url, const QString &OutputPath,
                      QStringList &Log)
{
  const QString progress = PathTool().LocalAppData() + QStringLiteral("progress.txt");
  QStringList args{QStringLiteral("downloadfile"), QStringLiteral("-u"), Url};
  if (!OutputPath.isEmpty())
    args << QStringLiteral("-o") << OutputPath;
  args << QStringLiteral("-p") << progress;
  Runner.ProgressFileName = progress;
  struct TClear
  {
    QString &Name;
    ~TClear() { Name.clear(); }
  } clear{Runner.ProgressFileName};
  Runner.RunClientCommand(args, Log, TKsefClientRunner::DownloadTimeoutMs);
  if (!Runner.Parser.Response.Success)
    throw Exception(QStringLiteral("Błąd pobierania. ") + Runner.Parser.Response.Error);
}
