#pragma once

#include <QString>
#include <QStringList>

class TDbDataset;

// The units of measure (`jm`) with their translations (`jml`), grown by the
// units met in documents and goods.
class TJMiar
{
public:
  // The data module's units and their translations unless others are given.
  // ReadInTransaction: both hold their tables as the open transaction sees
  // them (see ReadDictionary).
  explicit TJMiar(TDbDataset *JM = nullptr, TDbDataset *JML = nullptr,
                  bool ReadInTransaction = false);

  // Every unit in id order.
  void GetAllJM(QStringList &Strings) const;
  // Adds a unit the table lacks (found trimmed, without letter case) and a
  // translation for a print language above 0 that the unit lacks, when the
  // program adds dictionary entries by itself; a stored translation stays.
  // True when it looked the unit up (both datasets read).
  bool AddJM(const QString &JM_PL, const QString &JM2, int Lang2) const;
  // Removes a unit with its translations in one transaction.
  void DeleteJM(qint64 JmId) const;

  TDbDataset &JM() const;
  TDbDataset &JML() const;

private:
  TDbDataset *FJM, *FJML;
  bool FReadInTransaction;
};

// Whether the program adds units, payment forms and currencies met in
// documents to their tables (off without the settings object).
bool AutoAddOtherOn();
