#pragma once

#include <QList>
#include <QString>

#include <optional>

class TDbDataset;

// One own bank account as the choice lists of a document carry it.
struct TBankObj
{
  int bank_id = 0;
  QString nazwa, konto, bank, swift, opis;
};

// An item of an account choice list: the account name and its account
// ("< brak >" carries none).
struct TBankItem
{
  QString Text;
  std::optional<TBankObj> Obj;
};
using TBankItems = QList<TBankItem>;

// The firm's own bank accounts (`bank`).
class TBanki
{
public:
  explicit TBanki(TDbDataset *Bank = nullptr);
  TDbDataset &Bank() const;

  // "< brak >" and then every account in table order; nothing is done
  // without a database.
  void GetAllBanki(TBankItems &Strings) const;
  // The item of the account with that id; -1 when the list has none (never
  // "< brak >": an account not found is not no account).
  static int GetIndex(const TBankItems &Strings, int bank_id);

  // Why an account cannot be stored (empty when it can): a name and a number
  // are required, a SWIFT code is empty or valid.
  static QString CheckAccount(const QString &Nazwa, const QString &Konto, const QString &Swift);

private:
  TDbDataset *FBank;
};
