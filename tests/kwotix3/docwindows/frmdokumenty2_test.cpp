#include "core/formatsettings.h"
#include "kwotix3/docwindows/dokumentyfixture.h"

namespace {

using doklisttest::DokumentyTest;

TEST_F(DokumentyTest, OpenedFromAContractorListsThatBuyerWithTheColumnsAndCombos)
{
  Dok->KontrID = 2;
  Show();
  EXPECT_EQ(Dok->cmbNabywcy->currentText(), "Wszystkie nabywcy");
  EXPECT_EQ(Dok->cmbDni->currentText(), "<Wszystkie dni>");
  EXPECT_EQ(Dok->cmbTyp->currentText(), "<Wszystkie>");
  EXPECT_EQ(Dok->cmbRok->count(), 2026 - 2004 + 2);
  EXPECT_EQ(Dok->cmbSort->count(), 8);
  EXPECT_EQ(Listed(), (QList<int>{10, 6, 5, 2, 11}));

  // Titles, the first visibility and the worked-out columns of one row.
  auto *m = Dok->Grid->model();
  QStringList shown;
  const QHeaderView *h = Dok->Grid->horizontalHeader();
  for (int v = 0; v < h->count(); ++v)
    if (!h->isSectionHidden(h->logicalIndex(v)))
      shown << m->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
  EXPECT_EQ(shown.mid(0, 10), (QStringList{"ID", "Typ dokumentu", "Język", "Numer", "Waluta",
                                           "Data wystawienia", "Data sprzedaży", "Do zapłaty",
                                           "Pozostało", "Data dostarczenia dokumentu"}));
  EXPECT_TRUE(shown.contains("Symbol kontrahenta"));
  EXPECT_FALSE(shown.contains("Nazwa kontrahenta"));
  EXPECT_FALSE(shown.contains("GUID"));
  EXPECT_TRUE(shown.contains("Dni po terminie"));
  const int r = RowOf(6);
  EXPECT_EQ(Dok->qDokumenty.FieldAt(r, "C_dok_typ_s").toString(), DokTypeName(30));
  EXPECT_EQ(Dok->qDokumenty.FieldAt(r, "C_jezyk_s").toString(), "Polski");
  EXPECT_EQ(Dok->qDokumenty.FieldAt(r, "L_kontr_symbol").toString(), "K2");
  EXPECT_EQ(Dok->qDokumenty.FieldAt(r, "L_kontr_nip").toString(), "521000002");
  EXPECT_EQ(Dok->qDokumenty.FieldAt(RowOf(11), "L_kontr_nazwa").toString(), "Nabywca 2");
  Dok->close();
}

// The KSeF columns carry Polish headings, and the kind column is as wide as
// the longest kind's name even when no listed row is of that kind; such a
// row shows the name whole.
TEST_F(DokumentyTest, KsefColumnsHavePolishHeadingsAndTheKindColumnFitsEveryKind)
{
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  Db().SetInteger("DefDokYearIndex", 0);
  Show();
  auto *m = Dok->Grid->model();
  const QHeaderView *h = Dok->Grid->horizontalHeader();
  const std::pair<const char *, const char *> headings[] = {
      {"ksef_nr", "Numer KSeF"},
      {"ksef_invref", "Nr referencyjny faktury"},
      {"ksef_sesref", "Nr referencyjny sesji"},
      {"status_code", "Kod statusu KSeF"},
      {"status_descr", "Opis statusu KSeF"},
      {"ksef_invhash", "Skrót (hash) faktury"},
      {"ksef_invdate", "Data fakturowania"},
  };
  for (const auto &[field, heading] : headings) {
    SCOPED_TRACE(field);
    const int c = Column(field);
    ASSERT_GE(c, 0);
    EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(heading));
  }
  for (const char *shownAtFirst :
       {"ksef_nr", "ksef_invref", "ksef_sesref", "status_code", "status_descr"})
    EXPECT_FALSE(h->isSectionHidden(Column(shownAtFirst))) << shownAtFirst;

  const QString longest = QStringLiteral("Faktura rozliczeniowa eksportowa");
  for (int i = 0; i < Dok->qDokumenty.RecordCount(); ++i)
    ASSERT_NE(Dok->qDokumenty.FieldAt(i, "dok_typ").toInt(), 703);
  const int kind = Column("C_dok_typ_s");
  EXPECT_GT(Dok->Grid->columnWidth(kind), Dok->Grid->fontMetrics().horizontalAdvance(longest));

  Dok->close();
  Dok->qDokumenty.Close();
  C().ExecSQL("update dokument set dok_typ = 703 where dok_id = :id", {{"id", Ids[6]}});
  Show();
  EXPECT_EQ(Dok->qDokumenty.FieldAt(RowOf(6), "C_dok_typ_s").toString(), longest);
  EXPECT_GT(Dok->Grid->columnWidth(kind), Dok->Grid->fontMetrics().horizontalAdvance(longest));
  Dok->MoveTo(RowOf(6));
  kwtest::SaveScreenshot(Dok.get(), "documents-table-kind-column");
  Dok->Grid->scrollTo(m->index(RowOf(6), Column("status_descr")));
  QCoreApplication::processEvents();
  kwtest::SaveScreenshot(Dok.get(), "documents-table-ksef-headings");
  Dok->close();
}

// Documents issued after the list was first shown, with numbers longer than
// any it held, are shown whole: when the window is shown again and while it
// is open.
TEST_F(DokumentyTest, NumberColumnWidensToTheLongestNumberIssuedSince)
{
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  Db().SetInteger("DefDokYearIndex", 0);
  Show();
  const int numer = Column("numer");
  ASSERT_GE(numer, 0);
  // What the cell needs: its text and the item's margins on both sides.
  const int margins =
      2 * (Dok->Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Dok->Grid) + 1);
  auto needs = [&](const QString &n) {
    return Dok->Grid->fontMetrics().horizontalAdvance(n) + margins;
  };
  const int before = Dok->Grid->columnWidth(numer);
  EXPECT_GE(before, needs("KOR/1/25"));
  Dok->close();

  TDokStore store(C(), AppDataModule());
  const QString fkz = QStringLiteral("FKZ0001/12/2026");
  ASSERT_LT(before, needs(fkz)) << "longer than what the list held";
  const int fkzId =
      doklisttest::IssueDocument(store, {12, 551, "FKZ0001/12/2026", {2026, 2, 9}, 2, true});
  Show();
  EXPECT_TRUE(Dok->qDokumenty.Locate("dok_id", fkzId));
  EXPECT_GE(Dok->Grid->columnWidth(numer), needs(fkz));
  const int shown = Dok->Grid->columnWidth(numer);

  // Shown meanwhile: the list is read anew and widens again.
  const QString wdt = QStringLiteral("FZWDT0001/12/2026");
  ASSERT_LT(shown, needs(wdt));
  const int wdtId =
      doklisttest::IssueDocument(store, {13, 652, "FZWDT0001/12/2026", {2026, 2, 9}, 2, true});
  QCoreApplication::processEvents();
  ASSERT_TRUE(Dok->qDokumenty.Locate("dok_id", wdtId));
  EXPECT_GE(Dok->Grid->columnWidth(numer), needs(wdt));
  Dok->MoveTo(Dok->qDokumenty.RecNo());
  Dok->Grid->scrollTo(Dok->Grid->model()->index(Dok->qDokumenty.RecNo(), numer));
  QCoreApplication::processEvents();
  kwtest::SaveScreenshot(Dok.get(), "documents-table-long-numbers");
  Dok->close();
}

// A long list is read in blocks; "Ostatni" reads the rest while the view
// still shows the top. The view measures only the rows around those it shows
// (a thousand at most), so the longest number, in the last row read, is far
// out of its reach: the column fits it all the same.
TEST_F(DokumentyTest, NumberColumnFitsTheLongestNumberOfTheLastRowsRead)
{
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  Db().SetInteger("DefDokYearIndex", 0);
  Db().SetInteger("DefaultDokSort", 7); // in the order added
  const int rows = 1200;
  C().ExecSQL("with recursive n(i) as (select 1 union all select i + 1 from n where i < :rows) "
              "insert into dokument (dok_typ, numer, num_num, num_rok_mies, datasprz, datawyst, "
              "termin, kontr_id, waluta, jezyk, dozaplaty, pozdozapl, guid) "
              "select d.dok_typ, 'F/' || n.i, n.i, d.num_rok_mies, d.datasprz, d.datawyst, "
              "d.termin, d.kontr_id, d.waluta, d.jezyk, d.dozaplaty, d.pozdozapl, "
              "'{row-' || n.i || '}' from dokument d, n where d.dok_id = :id order by n.i",
              {{"rows", rows}, {"id", Ids[1]}});
  const QString longest = QStringLiteral("FZWDT0001/12/2026/ODDZIAŁ-GDAŃSK");
  C().ExecSQL("update dokument set numer = :n where dok_id = (select max(dok_id) from dokument)",
              {{"n", longest}});
  Show();
  const int numer = Column("numer");
  ASSERT_GE(numer, 0);
  const int margins =
      2 * (Dok->Grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Dok->Grid) + 1);
  const int needs = Dok->Grid->fontMetrics().horizontalAdvance(longest) + margins;
  ASSERT_LT(Dok->qDokumenty.RecordCount(), 1000) << "read in blocks";
  ASSERT_LT(Dok->Grid->columnWidth(numer), needs);

  Dok->actNaviLast->trigger();
  const int last = Dok->qDokumenty.RecordCount() - 1;
  ASSERT_EQ(last, int(doklisttest::SeedDocs().size()) + rows - 1);
  ASSERT_EQ(Dok->qDokumenty.FieldAt(last, "numer").toString(), longest);
  EXPECT_EQ(Dok->qDokumenty.RecNo(), last);
  QCoreApplication::processEvents();
  const QRect cell = Dok->Grid->visualRect(Dok->Grid->model()->index(last, numer));
  EXPECT_TRUE(Dok->Grid->viewport()->rect().contains(cell)) << "scrolled to";
  EXPECT_GE(Dok->Grid->columnWidth(numer), needs);
  Dok->close();
}

TEST_F(DokumentyTest, CombosResetEachOtherAndStoreTheirChoiceOnClose)
{
  Show();
  // Opened in the second week of February: this month.
  EXPECT_EQ(Dok->cmbDni->currentText(), "Bieżący miesiąc");
  EXPECT_EQ(Listed(), (QList<int>{2, 3}));
  Dok->cmbDni->setCurrentIndex(TDokListFilter::pAll);
  EXPECT_EQ(Dok->cmbRok->currentText(), "2026");
  EXPECT_EQ(Listed(), (QList<int>{1, 2, 3, 11, 8, 9}));
  Dok->cmbRok->setCurrentIndex(2); // 2025
  EXPECT_EQ(Dok->cmbDni->currentIndex(), TDokListFilter::pAll);
  EXPECT_EQ(Listed(), (QList<int>{7, 6, 4, 5}));
  Dok->cmbDni->setCurrentIndex(TDokListFilter::pPrevQuarter);
  EXPECT_EQ(Dok->cmbRok->currentIndex(), 0);
  EXPECT_EQ(Listed(), (QList<int>{6, 4, 5}));
  // Unpaid of the current row's buyer: the buyer comes from the row.
  Dok->cmbDni->setCurrentIndex(TDokListFilter::pAll);
  Dok->cmbRok->setCurrentIndex(0);
  Dok->MoveTo(RowOf(1));
  Dok->cmbNabywcy->setCurrentIndex(TDokListFilter::bUnpaidBuyer);
  EXPECT_EQ(Dok->KontrID, 1);
  EXPECT_EQ(Listed(), (QList<int>{1, 3}));
  EXPECT_EQ(Dok->qDokumenty.Field("dok_id").toInt(), Ids[1]) << "the remembered row";

  Dok->cmbSort->setCurrentIndex(7);
  Dok->Grid->verticalHeader()->setDefaultSectionSize(150);
  Dok->Grid->setRowHeight(0, 150);
  Dok->MoveTo(RowOf(3));
  Dok->done(mrCancel);
  EXPECT_EQ(Db().GetInteger("DefaultDokSort"), 7);
  EXPECT_EQ(Db().GetInteger("DefaultDokID"), Ids[3]);
  EXPECT_EQ(Db().GetInteger("DefDokGridRowSize"), 100);
  EXPECT_EQ(Db().GetInteger("DefDokDaysIndex"), 0);
  EXPECT_EQ(Db().GetInteger("DefDokYearIndex"), 0);
  EXPECT_EQ(Dok->KontrID, -1);

  // Shown again: the stored choices and the stored row.
  Dok->qDokumenty.Close();
  Show();
  EXPECT_EQ(Dok->cmbSort->currentIndex(), 7);
  EXPECT_EQ(Dok->cmbDni->currentIndex(), 0);
  EXPECT_EQ(Dok->Grid->verticalHeader()->defaultSectionSize(), 100);
  EXPECT_EQ(Dok->qDokumenty.Field("dok_id").toInt(), Ids[3]);
  Dok->close();
}

TEST_F(DokumentyTest, SearchBarFindsTextAndKeysRunTheirActions)
{
  Db().SetInteger("DefDokDaysIndex", 0);
  Show();
  Dok->actSearch->trigger();
  EXPECT_FALSE(Dok->pnlSearch->isHidden());
  EXPECT_EQ(Dok->lblSearch->text(), "Wpisz tekst do wyszukania");
  Dok->edtSearch->setText("PF/2/24");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(Dok->edtSearch, &enter);
  EXPECT_EQ(Dok->qDokumenty.Field("dok_id").toInt(), Ids[10]);
  EXPECT_EQ(Dok->Grid->currentIndex().row(), RowOf(10));
  Dok->actCopy->trigger();
  EXPECT_FALSE(QApplication::clipboard()->text().isEmpty());

  // Delete on the grid asks to delete; No keeps the document.
  Boxes.Push(mrNo);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(Dok->Grid, &del);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Msg,
            "Czy jesteś pewien że chcesz usunąć wybrany dokument z tabeli dokumentów?");
  EXPECT_EQ(C().ExecSQLScalar("select count(*) from dokument").toInt(), Ids.size());
  Dok->done(mrCancel);
  EXPECT_TRUE(Db().GetBoolean("DokTbrSearchShow"));
}

// Amounts are grouped in the grid as everywhere else, and the search finds
// them as the cell shows them; a copy of the cell says the same.
TEST_F(DokumentyTest, AmountsPastAThousandAreGroupedAndFoundAsShown)
{
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().ThousandSeparator = u' ';
  Db().SetInteger("DefDokDaysIndex", 0);
  C().ExecSQL("update dokument set dozaplaty = 1234567890.12, pozdozapl = 1234.5 where dok_id = :d",
              {{"d", Ids[10]}});
  Show();
  for (const char *typed : {"1 234 567 890,12", "1 234,50"}) {
    SCOPED_TRACE(typed);
    Dok->MoveTo(RowOf(6));
    Dok->actSearch->trigger();
    Dok->edtSearch->setText(QString::fromUtf8(typed));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Dok->edtSearch, &enter);
    EXPECT_EQ(Dok->qDokumenty.Field("dok_id").toInt(), Ids[10]);
    Dok->actSearch->trigger();
  }
  Dok->Grid->setCurrentIndex(Dok->Grid->model()->index(RowOf(10), Column("dozaplaty")));
  Dok->actCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "1 234 567 890,12");
  Dok->done(mrCancel);
  FormatSettings() = saved;
}

} // namespace
