#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

// Read-only access to a dBase level 7 table and its ".dbt" memo file. Texts
// are read in the code page of the table's language driver (the program's
// own tables: Windows-1250, also for a table that names none). The one write
// is the deletion flag of a record.
// Every failure throws Exception with a Polish message.
class TDbf
{
public:
  struct TField
  {
    QString Name;
    char Type = 0; // C, N, F, O, L, D, I, +, M, B; others read as null
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;          // within the record, after the deletion flag
    quint32 AutoIncNext = 0; // the counter of a '+' field; 0 when it has none
  };

  TDbf() = default;
  TDbf(const TDbf &) = delete;
  TDbf &operator=(const TDbf &) = delete;

  // Reads the table (and its memo file when the table has memo fields).
  void Open(const QString &fileName);
  void Close();
  bool Active() const { return FActive; }
  const QString &FileName() const { return FFileName; }

  int LanguageDriver() const { return FLanguageDriver; }
  // Bytes of this table (a memo's text, say) in the table's code page.
  QString DecodeText(const QByteArray &bytes) const;
  const std::vector<TField> &Fields() const { return FFields; }
  // -1 when the table has no such field; names compare without case.
  int FieldIndex(const QString &name) const;

  // Physical records, deleted ones included.
  int RecordCount() const { return FRecordCount; }
  bool IsDeleted(int record) const;

  // C: QString with trailing blanks removed; N, F, O: double; L: bool; D: QDate;
  // I, +: int; M, B: QByteArray from the memo file. Blank values are null.
  QVariant Value(int record, int field) const;
  QVariant Value(int record, const QString &field) const;

  // Sets or clears the deletion flag in the file itself.
  void SetDeleted(int record, bool deleted);

private:
  [[noreturn]] void Fail(const QString &why) const;
  const char *RecordData(int record) const;
  static bool MemoBlock(const char *p, const TField &f, quint32 &block);
  // The first memo block after this one that a record points at; 0: none.
  quint32 NextMemoStart(quint32 block) const;
  QByteArray ReadMemo(quint32 block, int record) const;
  // The largest table read: it is held whole, its memos stay in their file.
  static constexpr qint64 KMaxTable = 256 << 20;
  // The longest older-style memo looked for.
  static constexpr qint64 KMaxOldMemo = 16 << 20;

  bool FActive = false;
  QString FFileName;
  QString FMemoFileName;
  QByteArray FData;
  int FHeaderLength = 0;
  int FRecordLength = 0;
  int FRecordCount = 0;
  int FLanguageDriver = 0;
  std::vector<TField> FFields;
  bool FHasMemo = false;
  qint64 FMemoSize = 0;
  quint32 FMemoBlockSize = 512;
  mutable std::vector<quint32> FMemoStarts;
  mutable bool FMemoStartsKnown = false;
  // Older-style memos by block: their length, -1 without an end mark.
  mutable QHash<quint32, qsizetype> FOldMemoLengths;
};
