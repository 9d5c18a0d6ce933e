#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QIODevice;

// The program log: one line per entry, kept for the whole run and written to
// "applog.txt" when the main window closes.
class TAppLog : public QObject
{
  Q_OBJECT
public:
  // "<date> <long time>: [<sender>]: <text>"; the time is left out at midnight.
  static QString FormatLine(const QDateTime &When, const QString &sender, const QString &tekst);

  // Adds a line; with a stream the same line and CR LF go to it as UTF-16LE.
  void LogInfo(const QString &sender, const QString &tekst, QIODevice *stream = nullptr);
  // Adds a line as it is, without date or sender.
  void AddLine(const QString &line);
  QStringList Lines() const;
  qsizetype Count() const { return qsizetype(FEnds.size()); }
  QString Line(qsizetype i) const;
  // Replaces the file with the lines, CR LF ended, UTF-8 (the system's code
  // page here); false when it cannot be written.
  bool SaveToFile(const QString &FileName) const;

  // For tests: the clock the lines are stamped with.
  std::function<QDateTime()> Clock;

signals:
  void LineAdded(const QString &line);

private:
  // "<date> <long time>" of a moment; the time left out at midnight.
  static QString Stamp(const QDateTime &When);

  void Keep(QStringView line);

  // The lines as UTF-8 one after another, with where each ends: an export
  // logs hundreds of thousands of them, and a string each would take twice
  // the memory, every page of it touched anew.
  QByteArray FText;
  std::vector<qsizetype> FEnds;
  // The stamp of the current second, kept: long runs log many lines a second.
  qint64 FStampSecs = -1;
  QString FStampDateFormat;
  QString FStampTimeFormat;
  QString FStamp;
};

// The program's log; lives for the whole run.
TAppLog &AppLog();
inline void LogInfo(const QString &sender, const QString &tekst, QIODevice *stream = nullptr)
{
  AppLog().LogInfo(sender, tekst, stream);
}
