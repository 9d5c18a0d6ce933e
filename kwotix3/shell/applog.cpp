#include "shell/applog.h"

#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/userfile.h"

#include <QIODevice>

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
  Keep(line);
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
  Keep(line);
  emit LineAdded(line);
}

bool TAppLog::SaveToFile(const QString &FileName) const
{
  QByteArray text;
  text.reserve(FText.size() + 2 * FEnds.size());
  qsizetype start = 0;
  for (const qsizetype end : FEnds) {
    text.append(FText.constData() + start, end - start);
    text.append("\r\n", 2);
    start = end;
  }
  try {
    SaveUserFile(FileName, text);
    return true;
  } catch (const Exception &) {
    return false;
  }
}

void TAppLog::Keep(QStringView line)
{
  AppendUtf8(FText, line);
  FEnds.push_back(FText.size());
}

QString TAppLog::Line(qsizetype i) const
{
  const qsizetype start = i ? FEnds[size_t(i - 1)] : 0;
  return QString::fromUtf8(FText.constData() + start, FEnds[size_t(i)] - start);
}

QStringList TAppLog::Lines() const
{
  QStringList lines;
  lines.reserve(Count());
  for (qsizetype i = 0; i < Count(); ++i)
    lines.append(Line(i));
  return lines;
}

TAppLog &AppLog()
{
  static TAppLog log;
  return log;
}
