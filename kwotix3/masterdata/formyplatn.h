#pragma once

#include <QString>
#include <QStringList>

class TDbDataset;
class TDokSprzedazy;

// The payment forms (`formaplatn`) with their translations (`formatplatnl`),
// grown by the forms met in documents and payments.
class TFormyPlatn
{
public:
  // ReadInTransaction: both hold their tables as the open transaction sees
  // them (see ReadDictionary).
  explicit TFormyPlatn(TDbDataset *Forms = nullptr, TDbDataset *Translations = nullptr,
                       bool ReadInTransaction = false);

  // Every form in id order; the list stays as it was without a database.
  void GetAllPlatnosci(QStringList &Strings) const;
  // The translation of a Polish form (found without letter case) for a
  // print language; empty when either is missing.
  QString GetTranslation(const QString &Platnosc_PL, int Lang) const;
  // Adds a form the table lacks (found trimmed, without letter case) with
  // its bank account (below 0: none), term in days (0 or less: none) and
  // paid-in-full flag, and a translation for a language above 0 that the
  // form lacks; a stored form is left as it is. The form's id, -1 when
  // automatic adding is off or the text is empty.
  int AddPlatnosc(const QString &PlatPL, int BankId, int Termin, bool ZaplCal, const QString &Plat2,
                  int Lang2) const;
  // The same for the payment data of a sales document; the buyer's own term
  // keeps the stored one.
  int AddPlatnosc(const TDokSprzedazy &Dok) const;
  // Removes a form with its translations in one transaction.
  void DeletePlatnosc(qint64 FormaId) const;

  TDbDataset &Forms() const;
  TDbDataset &Translations() const;

private:
  TDbDataset *FForms, *FTransl;
  bool FReadInTransaction;
};

// Gives the shell's settings dialog the forms of this dictionary (the data
// module's table when it is open).
void InstallPaymentFormsProvider();
