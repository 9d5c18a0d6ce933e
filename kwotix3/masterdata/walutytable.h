#pragma once

#include "core/formatsettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TAppDataModule;
class TDbConnection;

// One row of the currency table `waluta`.
struct TWalutaRow
{
  QString Oznaczenie;
  QString Nazwa;
  QString Symbol; // "&" + two hex digits stands for a character, "&&" for "&"
  int Format = 3;
  int NegFormat = 8;
  QString ThousandSep;
  QString DecimalSep;
  bool operator==(const TWalutaRow &) const = default;
  // A new currency's formats: those of the program's number settings.
  static TWalutaRow FromFormatSettings();
};

// The currency table of the open database, kept in memory for the lists and
// for ChangeLocales, which it serves while it is open. Every change is
// written to the database first and then to the rows.
class TWalutyTable
{
public:
  explicit TWalutyTable(TDbConnection *connection);
  ~TWalutyTable();
  TWalutyTable(const TWalutyTable &) = delete;
  TWalutyTable &operator=(const TWalutyTable &) = delete;

  // Reads the rows and becomes the table ChangeLocales looks codes up in.
  void Open();
  void Close();
  bool Active() const { return FActive; }
  TDbConnection *Connection() const { return FConnection; }
  void Refresh();
  // Reads the rows again when another workstation (or this program) changed
  // the table since they were read; nothing inside a transaction.
  void ReadIfChanged();

  const QList<TWalutaRow> &Rows() const { return FRows; }
  int Count() const { return int(FRows.size()); }
  // The current row, -1 when the table is empty or closed.
  int Current() const { return FCurrent; }
  void SetCurrent(int index);
  // Makes the first row with that code (ignoring case) current; -1 and no
  // move when there is none.
  int Locate(const QString &code);

  // Raise with a Polish message and leave the rows as they were on failure.
  void Insert(const TWalutaRow &row);
  void Update(const QString &oldCode, const TWalutaRow &row);
  // The PLN row cannot be deleted: PLN amounts are formatted by it; nor can
  // a currency stored documents are in, whose amounts are printed by it
  // (neither deleted nor given another code).
  void Delete(const QString &code);
  static bool IsPln(const QString &code);

  // Adds a currency met in a document or price when automatic adding is on:
  // the trimmed code (compared exactly with the codes there) as code, name
  // and symbol, with the given formats; only a code of three letters.
  // Failures are swallowed.
  bool AddWal(const QString &NewWal, bool AutoAddOther, const TWalutaRow &Defaults);

  // "KOD (nazwa)" for every row in table order.
  void GetAllWal(QStringList &list) const;

  // After the rows or the current row changed (lists refresh themselves).
  std::function<void()> OnChange;
  std::function<void(int)> OnCurrentChange;

private:
  // Stored: the row being changed, whose texts kept as they are pass.
  void CheckRow(const TWalutaRow &row, const TWalutaRow *stored = nullptr) const;
  // Raises when stored documents are in that currency and no other row of
  // the code is left; What is the refused change ("usunąć").
  void CheckNotUsed(const QString &code, const QString &What) const;
  void CheckCodeFree(const QString &code, const QString &oldCode) const;
  void Write(const QString &sql, const QList<QPair<QString, QVariant>> &params,
             const QString &code) const;
  TDbConnection *FConnection;
  QList<TWalutaRow> FRows;
  int FCurrent = -1;
  bool FActive = false;
  QString FMark; // the table's mark when the rows were read
  QString Mark() const;
};

// The samples of the positive (4) and negative (16) currency patterns for a
// symbol (with "&" escapes) and a decimal separator.
void CurrencyFormatSamples(const QString &CurrStr, QChar DecSep, QStringList &Positive,
                           QStringList &Negative);

// The currency table the program uses, set by the shell once the database is
// open (none before).
TWalutyTable *WalutyTable();
void SetWalutyTable(TWalutyTable *table);

// The program's one currency table, on that connection (made anew when the
// connection changed), opened and set as WalutyTable(); raises when the rows
// cannot be read.
TWalutyTable &OpenSharedWalutyTable(TDbConnection &Connection);
// Closes it (amounts keep the current format until it opens again).
void CloseSharedWalutyTable();
// Keeps the shared table open while the data module's static datasets are;
// a table that cannot be read is logged and amounts keep their format.
void AttachSharedWalutyTable(TAppDataModule &AppData);
