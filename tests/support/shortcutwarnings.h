#pragma once

// Qt's warnings about shortcuts, caught while an object of this class lives:
// "QAction::event: Ambiguous shortcut overload: Ctrl+W" means a key that ran
// nothing, so a test reads them as failures. Every other message goes on to
// the handler that was in place.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace kwtest {

class ShortcutWarnings
{
public:
  ShortcutWarnings() { FPrevious = qInstallMessageHandler(&Handle); }
  ~ShortcutWarnings() { qInstallMessageHandler(FPrevious); }
  ShortcutWarnings(const ShortcutWarnings &) = delete;
  ShortcutWarnings &operator=(const ShortcutWarnings &) = delete;

  // The warnings seen since the last call.
  static QStringList Take()
  {
    QMutexLocker lock(&Mutex());
    return std::exchange(Seen(), {});
  }

private:
  static void Handle(QtMsgType Type, const QMessageLogContext &Context, const QString &Msg)
  {
    if (Msg.contains(QLatin1String("shortcut"), Qt::CaseInsensitive)) {
      QMutexLocker lock(&Mutex());
      Seen() << Msg;
    }
    if (FPrevious)
      FPrevious(Type, Context, Msg);
  }
  static QStringList &Seen()
  {
    static QStringList s;
    return s;
  }
  static QMutex &Mutex()
  {
    static QMutex m;
    return m;
  }
  static inline QtMessageHandler FPrevious = nullptr;
};

} // namespace kwtest
