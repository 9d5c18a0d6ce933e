#include "shell/applog.h"

#include "core/formatsettings.h"

#include <QIODevice>
#include <QSaveFile>

QString TAppLog::FormatLine(const QDateTime &When, const QString &sender, const QString &tekst)
{
  const TFormatSettings &fs = FormatSettings();
  QString stamp = When.date().toString(fs.ShortDateFormat);
  // Whole seconds, as the program's date-time form shows them.
  const QTime t = When.time();
  if (QTime(t.hour(), t.minute(), t.second()) != QTime(0, 0))
    stamp += QLatin1Char(' ') + t.toString(fs.LongTimeFormat);
  return stamp + QStringLiteral(": [") + sender + QStringLiteral("]: ") + tekst;
}

void TAppLog::LogInfo(const QString &sender, const QString &tekst, QIODevice *stream)
{
  const QString line = FormatLine(Clock ? Clock() : QDateTime::currentDateTime(), sender, tekst);
  FLines.append(line);
  if (stream) {
    const QString out = line + QStringLiteral("\r\n");
    QByteArray bytes;
    bytes.reserve(out.size() * 2);
    for (QChar c : out) {
      bytes.append(char(c.unicode() & 0xff));
      bytes.append(char(c.unicode() >> 8));
    }
    stream->write(bytes);
  }
  emit LineAdded(line);
}

void TAppLog::AddLine(const QString &line)
{
  FLines.append(line);
  emit LineAdded(line);
}

bool TAppLog::SaveToFile(const QString &FileName) const
{
  QSaveFile f(FileName);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  QByteArray bytes;
  for (const QString &l : FLines) {
    bytes += l.toUtf8();
    bytes += "\r\n";
  }
  f.write(bytes);
  return f.commit();
}

TAppLog &AppLog()
{
  static TAppLog log;
  return log;
}
