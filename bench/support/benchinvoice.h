// The invoice the printout benchmarks lay out: a 501 in PLN with long line
// names that wrap, three rates, a bank account and the amount in words.
#pragma once

#include "core/currency.h"
#include "documents/doksprzedazy.h"

#include <QDate>
#include <QString>

inline void FillBenchInvoice(TDokSprzedazy &doc, int lines)
{
  doc.SetNumer("FV 300/2026");
  doc.SetDataWyst(QDate(2026, 3, 10));
  doc.SetDataSprz(QDate(2026, 3, 9));
  doc.SetMiejsceWyst("Kraków");
  doc.Sprzedawca().SetName("Pracownia Lipowa Sp. z o.o.");
  doc.Sprzedawca().SetAddress("ul. Lipowa 4, 30-001 Kraków");
  doc.Sprzedawca().SetNIP("5260250274");
  doc.Nabywca().SetName("Hurtownia Dębowa S.A.");
  doc.Nabywca().SetAddress("ul. Dębowa 9, 00-950 Warszawa");
  doc.Nabywca().SetNIP("7740001454");
  doc.SetKontoBankowe("12 1050 1445 1000 0022 7647 0461");
  doc.SetFormaPl(1, "przelew");
  doc.Stngs().SetBoolean("DokShowKwotaSlownie", true);
  const char *rates[] = {"0.23", "0.08", "0.05"};
  for (int i = 0; i < lines; ++i)
    doc.Towary().NewTowar(QStringLiteral("SYM-%1").arg(i),
                          QStringLiteral("Pozycja towarowa numer %1 o dłuższej nazwie, która "
                                         "zawija się w kolumnie nazwy")
                              .arg(i + 1),
                          "", "", "szt.", "", "", -1, 1 + i % 7,
                          Currency::Parse(QString::number(10 + i % 90) + ".99"), false, false, 0,
                          Currency::Parse(QString::fromLatin1(rates[i % 3])), Currency(), 0,
                          Currency(), "", "", QDate(), Currency(), false);
}

// An edit as the user makes them between two rebuilds: one line's quantity.
inline void EditBenchInvoice(TDokSprzedazy &doc, int round)
{
  TTowar *t = doc.Towary()[round % doc.Towary().Count()];
  t->SetIlosc(t->Ilosc() + 1);
}
