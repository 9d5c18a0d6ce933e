/*
 * Reads the bank accounts into a choice list, finds an account in that list and checks one before
 * it is stored. The dataset passed to the constructor is used if there is one, else the data
 * module's, looked up on each call.
 */
#include "masterdata/banki.h"

#include "core/appdatamodule.h"
#include "core/columntext.h"
#include "core/exception.h"
#include "core/vatcheck.h"
#include "masterdata/dictdatasets.h"

TBanki::TBanki(TDbDataset *Bank) : FBank(Bank)
{
}

TDbDataset &TBanki::Bank() const
{
  if (FBank)
    return *FBank;
  if (!AppDataModule())
    throw Exception(QStringLiteral("Brak połączenia z bazą danych."));
  return AppDataModule()->adtBank;
}

void TBanki::GetAllBanki(TBankItems &Strings) const
{
  // Tested before Bank(), which would throw here; without a database the caller's list stays as it
  // was.
  if (!FBank && !AppDataModule())
    return;
  TDbDataset &b = Bank();
  if (!NeedDataset(b))
    return;
  b.Refresh(); // accounts stored meanwhile by other windows or clients
  // Cleared only once the table has been read, so an earlier return or exception does not empty
  // the caller's list.
  Strings.clear();
  Strings.append({QStringLiteral("< brak >"), std::nullopt});
  for (b.First(); !b.Eof(); b.Next()) {
    auto text = [&b](const char *f) { return b.Field(QLatin1String(f)).toString(); };
    TBankObj o{b.Field(QStringLiteral("bank_id")).toInt(),
               text("nazwa"),
               text("konto"),
               text("bank"),
               text("swift"),
               text("opis")};
    Strings.append({o.nazwa, o});
  }
}

int TBanki::GetIndex(const TBankItems &Strings, int bank_id)
{
  // Items without an account are skipped, so even an id of 0 cannot match "< brak >".
  for (int i = 0; i < Strings.size(); ++i)
    if (Strings[i].Obj && Strings[i].Obj->bank_id == bank_id)
      return i;
  return -1;
}

QString TBanki::CheckAccount(const QString &Nazwa, const QString &Konto, const QString &Swift)
{
  // As stored: a text of controls only is stored empty; one of blanks shows nothing.
  if (ColumnTextIsBlank(QStringLiteral("bank"), QStringLiteral("nazwa"), Nazwa) ||
      ColumnTextIsBlank(QStringLiteral("bank"), QStringLiteral("konto"), Konto))
    return QStringLiteral("Musisz podać nazwę konta oraz numer rachunku.");
  if (!Swift.isEmpty() && !IsValidSwiftCode(Swift))
    return QStringLiteral("Należy podać poprawny ośmio- lub jedenastoliterowy kod SWIFT.");
  return QString();
}
