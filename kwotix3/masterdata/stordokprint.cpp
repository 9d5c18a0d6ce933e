/*
 * Prepares a warehouse document for printing: named texts for the header and one row for each
 * line. Both functions take what the document object holds and read nothing from the database, so
 * number, store name and symbol must be filled in before. The issuer's data come from the settings
 * list, which may be missing.
 */
#include "masterdata/stordokprint.h"

#include "core/helpers.h"
#include "core/variablelist.h"
#include "documents/doktowarowy.h"
#include "masterdata/stordok.h"

#include <QStringList>

QList<QPair<QString, QString>> StorDokPrintParams(TDokMagazynowy &Dok, TVariableList *DbMain)
{
  // A missing list, an unknown name or a value that fails to read gives an empty text, so a gap in
  // the settings does not stop the print.
  auto setting = [DbMain](const char *name) {
    const QString n = QLatin1String(name);
    if (!DbMain || !DbMain->Exists(n))
      return QString();
    try {
      return DbMain->GetString(n).trimmed();
    } catch (const std::exception &) {
      return QString();
    }
  };
  QList<QPair<QString, QString>> p;
  // Empty parts are joined too, so the block keeps three parts and a missing address leaves a
  // blank line.
  p.append({QStringLiteral("KontrahentA"),
            QStringList{setting("SprzedNazwa"), setting("SprzedAdres"), setting("SprzedNIP")}.join(
                QLatin1Char('\n'))});
  p.append({QStringLiteral("KontrahentATitle"), QStringLiteral("Wystawca:")});
  const int typ = Dok.MagDokTyp();
  // Other types get neither of the two KontrahentB entries, rather than empty ones.
  if (typ == 1 || typ == 2) {
    const TKontrahent &k = Dok.Kontrahent();
    p.append({QStringLiteral("KontrahentBTitle"),
              typ == 1 ? QStringLiteral("Dostawca:") : QStringLiteral("Odbiorca:")});
    QString address = k.Address().trimmed();
    if (!k.CountryCode().isEmpty())
      address += QStringLiteral(" (") + k.CountryCode() + QLatin1Char(')');
    p.append({QStringLiteral("KontrahentB"),
              QStringList{k.Name().trimmed(), address, k.NIP().trimmed()}.join(QLatin1Char('\n'))});
  }
  QString name, symbol;
  StorDokTypeName(typ, name);
  StorDokTypeSymbol(typ, symbol);
  p.append({QStringLiteral("StorageName"), Dok.Magazyn().Name() + QStringLiteral(" (") +
                                               Dok.Magazyn().Symbol() + QLatin1Char(')')});
  p.append({QStringLiteral("StorDokTitle"), name + QStringLiteral(" nr ") + Dok.Numer()});
  p.append({QStringLiteral("StorDokTyp"), symbol});
  p.append({QStringLiteral("MiejsceWystawienia"), setting("DokMiejsceWyst")});
  p.append({QStringLiteral("DataWystawienia"), DateToStrFixed(Dok.DataWyst())});
  p.append({QStringLiteral("DataWykonania"), DateToStrFixed(Dok.DataCzynnosci())});
  p.append({QStringLiteral("DokumentHandlowy"), Dok.DokumentPotw()});
  p.append({QStringLiteral("Uwagi"), Dok.Uwagi()});
  return p;
}

QList<TStorDokPrintRow> StorDokPrintRows(TDokMagazynowy &Dok)
{
  QList<TStorDokPrintRow> rows;
  for (int i = 0; i < Dok.Towary().Count(); ++i) {
    const TTowar *t = Dok.Towary()[i];
    // Rows are numbered from 1, and the quantity is converted to Currency the same way as when the
    // document is saved.
    rows.append({i + 1, t->Symbol(), t->GetNazwa(1), Currency::FromDouble(t->Ilosc()), t->GetJM(1),
                 t->CenaNetto(), t->WartoscNetto(Dok.OdCenBrutto())});
  }
  return rows;
}
