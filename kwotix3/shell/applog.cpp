#include "shell/applog.h"

#include "core/formatsettings.h"

#include <QIODevice>
#include <QSaveFile>

QString TAppLog::Stamp(const QDateTime &When)
{
  const TFormatSettings &fs = FormatSettings();
  QString stamp = When.date().toString(fs.ShortDateFormat);
  // Whole seconds, as the program's date-time form shows them.
  const QTime t = When.time();
  if (QTime(t.hour(), t.minute(), t.second()) != QTime(0, 0))
    stamp += QLatin1Char(' ') + t.toString(fs.LongTimeFormat);
  return stamp;
}

QString TAppLog::FormatLine(const QDateTime &When, const QString &sender, const QString &tekst)
{
  return Stamp(When) + QStringLiteral(": [") + sender + QStringLiteral("]: ") + tekst;
}

void TAppLog::LogInfo(const QString &sender, const QString &tekst, QIODevice *stream)
{
  QString stamp;
  if (Clock) {
    stamp = Stamp(Clock());
  } else {
    const TFormatSettings &fs = FormatSettings();
    const qint64 secs = QDateTime::currentSecsSinceEpoch();
    if (secs != FStampSecs || fs.ShortDateFormat != FStampDateFormat ||
        fs.LongTimeFormat != FStampTimeFormat) {
      FStamp = Stamp(QDateTime::fromSecsSinceEpoch(secs));
      FStampSecs = secs;
      FStampDateFormat = fs.ShortDateFormat;
      FStampTimeFormat = fs.LongTimeFormat;
    }
    stamp = FStamp;
  }
  QString line;
  line.reserve(stamp.size() + sender.size() + tekst.size() + 5);
  line += stamp;
  line += QLatin1StringView(": [");
  line += sender;
  line += QLatin1StringView("]: ");
  line += tekst;
  FLines.append(line);
  if (stream) {
    QByteArray bytes((line.size() + 2) * 2, Qt::Uninitialized);
    char *p = bytes.data();
    for (QChar c : line) {
      *p++ = char(c.unicode() & 0xff);
      *p++ = char(c.unicode() >> 8);
    }
    for (char c : {'\r', '\0', '\n', '\0'})
      *p++ = c;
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
