/*
 * Keeps the run's log as one growing UTF-8 buffer plus a list of end offsets, so an entry is the
 * bytes between two neighbouring ends. LogInfo stamps an entry and can copy it to a stream,
 * AddLine takes it as given. Both store it through Keep before emitting LineAdded, so a slot can
 * already read it back. Line and SaveToFile cut the buffer up again by the offsets.
 */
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
  // Milliseconds are dropped before the comparison, so 00:00:00.500 still counts as midnight and
  // gives the date alone.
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
    // The formats are compared too: a change of date form within the same second must not reuse
    // the old text.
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
    // Every line end of a multi-line entry as CR LF too.
    QByteArray bytes;
    bytes.reserve((line.size() + 2) * 2);
    const auto put = [&bytes](char16_t u) {
      bytes.append(char(u & 0xff));
      bytes.append(char(u >> 8));
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
      const char16_t u = line[i].unicode();
      if (u == u'\r' || u == u'\n') {
        put(u'\r');
        put(u'\n');
        // A CR LF pair is one line end; without this skip it would go out as two.
        if (u == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n')
          ++i;
      } else {
        put(u);
      }
    }
    put(u'\r');
    put(u'\n');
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
  // An entry of several lines keeps them, each ended CR LF as the last.
  const char *data = FText.constData();
  for (const qsizetype end : FEnds) {
    for (qsizetype i = start; i < end;) {
      qsizetype j = i;
      while (j < end && data[j] != '\r' && data[j] != '\n')
        ++j;
      text.append(data + i, j - i);
      // The closing CR LF is added after the loop, so an entry without a final line end gets just
      // that one, while "a\n" is saved as "a" and a blank line.
      if (j == end)
        break;
      text.append("\r\n", 2);
      // Looking no further than end keeps a CR that closes one entry from swallowing an LF that
      // opens the next.
      i = j + (data[j] == '\r' && j + 1 < end && data[j + 1] == '\n' ? 2 : 1);
    }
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
  // i must be from 0 to Count() - 1. With ends 5 and 12, Line(1) takes the 7 bytes from offset 5.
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
