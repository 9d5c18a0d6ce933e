#pragma once

#include <QString>

#include <functional>

class TDbDataset;
class TDbConnection;

// Rules of the contractors table and its dialog that need no window.
class TKontrahenci
{
public:
  explicit TKontrahenci(TDbDataset *Kontrahent = nullptr);
  TDbDataset &Kontrahent() const;

  // Why a contractor cannot be stored (the first of symbol, name, address
  // empty after trimming), empty when it can.
  static QString CheckRequired(const QString &Symbol, const QString &Nazwa, const QString &Adres);

  // The result of checking a tax identifier for the dialog's icon.
  enum class TNipState { Cleared, Valid, Invalid };
  struct TNipCheck
  {
    TNipState State = TNipState::Cleared;
    QString Hint;
  };
  static QString ClearedNipHint();
  // Checks a number against VIES for a country (the seller's country when
  // none is chosen); an empty number leaves the state cleared. The service
  // is asked through Vies (the core client unless a test gives another);
  // its errors reach the caller.
  static TNipCheck CheckNip(const QString &Nip, const QString &Country,
                            const std::function<int(const QString &, const QString &)> &Vies = {});

  // The index fields of a sort item ("ID", "Symbol", "Nazwa", "Adres", "NIP",
  // "Rabat", "Data dodania") and back (-1 for another order).
  static QString SortFields(int Item);
  static int SortItem(const QString &IndexFieldNames);
  // The table's order for a stored one: any form SortItem reads becomes its
  // item's columns; anything else (an index name the table has no column
  // for, an unknown text, nothing) the table's own order.
  static QString SortOrderOf(const QString &Stored);
  static QString DefaultSortOrder() { return QStringLiteral("symbol;kontr_id"); }

  // Deletes a contractor with its group memberships in one transaction; one
  // still named by documents, payments, warehouse documents or stored
  // addresses is refused with a message and nothing changes.
  void DeleteKontrahent(qint64 KontrId) const;

private:
  TDbDataset *FKontrahent;
};
