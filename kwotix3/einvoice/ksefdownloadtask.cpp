#include "einvoice/ksefdownloadtask.h"

#include "core/exception.h"
#include "core/pathtool.h"

#include <QFile>

void TaskDownloadFile(TKsefClientRunner &Runner, const QString &Url, const QString &OutputPath,
                      QStringList &Log)
{
  const QString progress = PathTool().LocalAppData() + QStringLiteral("progress.txt");
  QStringList args{QStringLiteral("downloadfile"), QStringLiteral("-u"), Url};
  if (!OutputPath.isEmpty())
    args << QStringLiteral("-o") << OutputPath;
  args << QStringLiteral("-p") << progress;
  // An earlier run's file would be read as this one's progress (its total
  // first); this run's is not kept either.
  QFile::remove(progress);
  Runner.ProgressFileName = progress;
  struct TClear
  {
    QString &Name;
    ~TClear()
    {
      QFile::remove(Name);
      Name.clear();
    }
  } clear{Runner.ProgressFileName};
  Runner.RunClientCommand(args, Log, TKsefClientRunner::DownloadTimeoutMs);
  if (!Runner.Parser.Response.Success)
    throw Exception(QStringLiteral("Błąd pobierania. ") + Runner.Parser.Response.Error);
}
