#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include "app/mainwiring.h"
#include "platform/instancelink.h"
#include "platform/singleinstance.h"
#include "shell/applog.h"
#include "shell/cmdswitch.h"
#include "shell/qttranslations.h"
#include "shell/ui/frmmain.h"

#include <cstdio>
#include <memory>

namespace {

const QString KMutexName = QStringLiteral("TervaneKwotix3Running");
// How long a second start waits for the running instance's answer; the
// answer comes from the socket's own thread, however busy the window is.
constexpr int KHandOverTimeoutMs = 5000;

// A second start: hands every parameter to the running instance and ends.
int HandOver(const QStringList &params)
{
  QString error;
  if (SendToRunningInstance(SingleInstanceServerName(KMutexName),
                            MakeHandOverText(params, QDir::currentPath()), KHandOverTimeoutMs,
                            error))
    return 0;
  const QString text =
      QStringLiteral("Program Kwotix 3 jest już uruchomiony, ale nie można się z nim połączyć "
                     "(%1). Parametry nie zostały przekazane: %2")
          .arg(error, params.isEmpty() ? QStringLiteral("(brak)") : params.join(u' '));
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  QMessageBox::warning(nullptr, QStringLiteral("Kwotix 3"), text);
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kwotix 3"));
  QApplication::setOrganizationName(QStringLiteral("Tervane"));
  if (!InstallQtTranslations())
    std::fprintf(stderr, "Brak polskich tekstów Qt (qtbase_pl.qm).\n");
  QStringList params = QApplication::arguments();
  params.removeFirst();

  const auto mutex = CreateSingleInstanceMutex(KMutexName);
  if (mutex->AlreadyExists())
    return HandOver(params);
  if (!mutex->Owned())
    std::fprintf(stderr, "%s\n", mutex->ErrorText().toLocal8Bit().constData());
  // Listening from the first moment: a start that comes while this one is
  // still busy starting is answered at once and handled when the window is.
  TInstanceServer server;
  QString listenError;
  if (mutex->Owned() && !server.Listen(SingleInstanceServerName(KMutexName)))
    listenError = server.ErrorText();

  TfrmMain w;
  w.CommandLine = params;
  const auto wiring = WireMainWindow(w);

  if (mutex->Owned()) {
    w.ServeInstanceLink(server);
    if (!listenError.isEmpty())
      LogInfo(QStringLiteral("frmMain"),
              QStringLiteral("Nie można przyjmować parametrów kolejnych uruchomień: ") +
                  listenError);
  }
  w.show();
  return QApplication::exec();
}
