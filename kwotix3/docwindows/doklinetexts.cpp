/*
 * Builds the title and caption of a list entry from a TTowar or a TPozycjaNK, without changing
 * either. Titles have a fallback text for an entry with nothing to show.
 */
#include "docwindows/doklinetexts.h"

#include "core/helpers.h"
#include "documents/doknotaksiegowa.h"
#include "documents/towary.h"

#include <QtGlobal>

namespace {

QString Amount(Currency c)
{
  return FormatAmount(c, false, true, false);
}

} // namespace

QString DokTowarTitle(int Number, const TTowar &Towar)
{
  const QString id = Towar.TowID() > 0 ? QStringLiteral("[ID:%1] ").arg(Towar.TowID()) : QString();
  const QString symbol = Towar.Symbol();
  // The name gets what id and symbol leave of 80 characters: with "[ID:12] " and a symbol of 4
  // that is 80 - 8 - 9 = 63. A long symbol still leaves it 24, so the title can then pass 80.
  int room = 80 - int(id.size());
  if (!symbol.isEmpty())
    room -= int(symbol.size()) + 5;
  const QString name = ShortenText(Towar.GetNazwa(1), qMax(room, 24));
  QString title = id + symbol;
  if (!symbol.isEmpty() && !name.isEmpty())
    title += QStringLiteral(" (") + name + QStringLiteral(")");
  else
    title += name;
  // Reached with no id, symbol or name; an id alone counts as a title.
  if (title.isEmpty())
    title = QStringLiteral("[Towar bez nazwy]");
  return QString::number(Number) + QStringLiteral(". ") + title;
}

// OdCenBrutto picks both figures, so price and value are either both gross or both net.
QString DokTowarCaption(const TTowar &Towar, bool OdCenBrutto)
{
  const QString qty = QuantityText(Towar.Ilosc());
  const Currency price = OdCenBrutto ? Towar.CenaBrutto() : Towar.CenaNetto();
  const Currency value =
      OdCenBrutto ? Towar.WartoscBrutto(OdCenBrutto) : Towar.WartoscNetto(OdCenBrutto);
  // Joined, not filled in: a unit may hold "%" itself.
  return QStringLiteral("\t ") + qty + QStringLiteral(" ") + Towar.GetJM(1) + QStringLiteral(" ") +
         QChar(0x02E3) + QStringLiteral(" ") + Amount(price) + QStringLiteral(" (") +
         Amount(value) + QStringLiteral(")");
}

QString DokPozycjaTitle(int Number, const TPozycjaNK &Poz)
{
  const QString t = ShortenText(Poz.Tresc(), 80);
  return QString::number(Number) + QStringLiteral(". ") +
         (t.isEmpty() ? QStringLiteral("[Pozycja bez nazwy]") : t);
}

// Zero amounts are left out, so the caption is empty when both are zero; when both are set, three
// blanks part them.
QString DokPozycjaCaption(const TPozycjaNK &Poz)
{
  QString c;
  if (Poz.KwotaObc() != Currency())
    c = QString::fromUtf8("Obciążono: ") + Amount(Poz.KwotaObc());
  if (Poz.KwotaUzn() != Currency()) {
    if (!c.isEmpty())
      c += QStringLiteral("   ");
    c += QStringLiteral("Uznano: ") + Amount(Poz.KwotaUzn());
  }
  return c;
}
