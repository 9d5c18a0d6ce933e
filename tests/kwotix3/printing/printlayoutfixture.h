#pragma once

// Documents laid out as printouts: print texts that name their keys, a
// report bound to the document as a document window binds it, and a dump
// of the bands and views the layout made.

#include "documents/dokkorekta.h"
#include "documents/dokksefbase.h"
#include "documents/dokksefkorekta.h"
#include "documents/ksefdocenv.h"
#include "docwindows/dokprintsources.h"
#include "kwotix3/documents/salesfixture.h"
#include "printing/documentprintlayout.h"
#include "printing/vrreport.h"

#include <QObject>

#include <memory>

namespace printtest {

using salesfixture::C;

struct TTestKsefEnv : TKsefDocEnv
{
  bool KsefEnable() const override { return true; }
  QString KsefEnvironment() const override { return "TEST"; }
};

// Binds the report to the document through the document window's own
// sources; they live as long as Owner, as the report's data sources must,
// or until the next document is bound on Owner: the sources of a document
// gone must not be found by a later report.
inline void BindPrintout(QObject &Owner, TvrReport &Report, TDokument &Dok)
{
  struct THolder : QObject
  {
    THolder(QObject &O, TDokument &D) : QObject(&O), Sources(O, [&D] { return &D; })
    {
      setObjectName(QStringLiteral("printoutSources"));
    }
    TDokPrintSources Sources;
  };
  delete Owner.findChild<QObject *>(QStringLiteral("printoutSources"), Qt::FindDirectChildrenOnly);
  (new THolder(Owner, Dok))->Sources.Bind(Report);
}

inline QString Mm(double v)
{
  QString s = QString::number(v, 'f', 2);
  while (s.endsWith(u'0'))
    s.chop(1);
  if (s.endsWith(u'.'))
    s.chop(1);
  return s == u"-0" ? QStringLiteral("0") : s;
}

inline QString Edges(TFrameEdges e)
{
  QString s;
  if (e & feLeft)
    s += u'L';
  if (e & feTop)
    s += u'T';
  if (e & feRight)
    s += u'R';
  if (e & feBottom)
    s += u'B';
  return s.isEmpty() ? QStringLiteral("-") : s;
}

inline QString BandName(TBandType t)
{
  switch (t) {
  case btReportTitle:
    return QStringLiteral("title");
  case btReportSummary:
    return QStringLiteral("summary");
  case btPageHeader:
    return QStringLiteral("pageheader");
  case btPageFooter:
    return QStringLiteral("pagefooter");
  case btDataHeader:
    return QStringLiteral("dataheader");
  case btData:
    return QStringLiteral("data");
  case btDataFooter:
    return QStringLiteral("datafooter");
  case btOverlay:
    return QStringLiteral("overlay");
  case btNone:
    return QStringLiteral("none");
  }
  return {};
}

// One line per band ("B type mt=.. mb=..") followed by one per view
// ("M x w h edges 'text'" with lines joined by "|", "P x y w h var").
inline QStringList DumpBands(const TvrReport &r)
{
  QStringList out;
  auto &bands = const_cast<TvrReport &>(r).Bands();
  for (int i = 0; i < bands.Count(); ++i) {
    const TvrBand *b = bands.Items(i);
    out << QStringLiteral("B %1 mt=%2 mb=%3")
               .arg(BandName(b->Typ()), Mm(b->MarginTop), Mm(b->MarginBottom));
    for (const auto &v : b->Views()) {
      if (auto *m = dynamic_cast<const TvrMemoView *>(v.get()))
        out << QStringLiteral("  M %1 %2 %3 %4 '%5'")
                   .arg(Mm(m->X), Mm(m->Width), Mm(m->Height), Edges(m->FrameEdges),
                        m->Memo.join(u'|'));
      else if (auto *p = dynamic_cast<const TvrPictureView *>(v.get()))
        out << QStringLiteral("  P %1 %2 %3 %4 %5")
                   .arg(Mm(p->X), Mm(p->Y), Mm(p->Width), Mm(p->Height),
                        p->Variable.isEmpty() ? (p->Picture.isNull() ? QStringLiteral("empty")
                                                                     : QStringLiteral("image"))
                                              : p->Variable);
    }
  }
  return out;
}

class PrintLayoutTest : public salesfixture::SalesTest
{
public:
  using SalesTest::Line;
  using SalesTest::New;
  using SalesTest::NewSales;

  void SetUp() override
  {
    SalesTest::SetUp();
    QStringList depl;
    for (const QString &k : TPrintTexts::Keys())
      depl << k + "=" + k + "-DEPL";
    LangLists()[1].SetLines(depl);
    SetKsefDocEnv(&Env);
    Report = new TvrReport(&Owner);
  }
  void TearDown() override
  {
    SetKsefDocEnv(nullptr);
    SalesTest::TearDown();
  }
  template <class T> std::unique_ptr<T> Make(int32_t typ)
  {
    auto d = New(typ);
    return std::unique_ptr<T>(dynamic_cast<T *>(d.release()));
  }
  // A current document with two lines at two rates between two firms.
  std::unique_ptr<TDokSprzedazy> Invoice(int32_t typ = 30)
  {
    auto d = NewSales(typ);
    Fill(*d);
    return d;
  }
  static void Fill(TDokSprzedazy &d)
  {
    d.SetNumer("FV 7/2026");
    d.SetDataWyst(QDate(2026, 3, 10));
    d.SetDataSprz(QDate(2026, 3, 10));
    d.SetMiejsceWyst("Kraków");
    d.Sprzedawca().SetName("Sprzedawca Sp. z o.o.");
    d.Sprzedawca().SetNIP("5260250274");
    d.Nabywca().SetName("Nabywca S.A.");
    d.Nabywca().SetNIP("7740001454");
    Line(d, "100", 2, "0.23");
    Line(d, "50", 1, "0.08");
  }
  QStringList Build(TDokSprzedazy &d, bool gross = false)
  {
    BuildDocumentPrintLayout(Report, &d, gross, S);
    return DumpBands(*Report);
  }

  TTestKsefEnv Env;
  QObject Owner;
  TvrReport *Report = nullptr;
  TPrintLayoutSettings S;
};

// Whether the pieces stand in the dump in this order, each within a line
// (a piece may be found in the same line as the one before it only when it
// follows it there).
inline ::testing::AssertionResult InOrder(const QStringList &dump, const QStringList &pieces)
{
  int line = 0;
  qsizetype col = 0;
  for (const QString &p : pieces) {
    bool found = false;
    for (; line < dump.size(); ++line, col = 0) {
      const qsizetype at = dump[line].indexOf(p, col);
      if (at >= 0) {
        col = at + p.size();
        found = true;
        break;
      }
    }
    if (!found)
      return ::testing::AssertionFailure() << "missing in order: " << p.toStdString() << "\n"
                                           << dump.join(u'\n').toStdString();
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Absent(const QStringList &dump, const QString &piece)
{
  for (const QString &l : dump)
    if (l.contains(piece))
      return ::testing::AssertionFailure() << "present: " << l.toStdString();
  return ::testing::AssertionSuccess();
}

} // namespace printtest
