/*
 * Exercises the documents table window from the outside: it prepares rows in the database, shows
 * the window, selects rows, triggers an action and then compares messages, open windows, log and
 * tables. Rows are named by small labels, and Ids maps a label to its database id. Row changes
 * made with SetRow come before Show, so that the list is read with them. Message boxes are
 * answered from a queue that has to be filled before the call that asks. The tests at the end call
 * the rules behind the action states directly and need neither window nor database.
 */
#include "docwindows/doklistrules.h"
#include "kwotix3/docwindows/dokumentyfixture.h"

#include <QItemSelectionModel>
#include <QPushButton>

namespace {

using doklisttest::DokActionsTest;

TEST_F(DokActionsTest, RowsAreColouredByTypeOverdueAmountAndKsefState)
{
  Db().SetBoolean("ItfShowDokTypeColors", true);
  SetRow(11, "ksef_invref = 'REF-11'");   // sent, no KSeF number yet
  SetRow(2, "ksef_invref = 'Poza KSeF'"); // kept outside KSeF
  Show();
  // Colours are sampled from a picture of the grid, so a column scrolled out of view could not be
  // checked. At 60 pixels each, about 26 columns fit in a width of 1600.
  Dok->resize(1600, 700);
  for (int c = 0; c < Dok->Grid->model()->columnCount(); ++c)
    Dok->Grid->setColumnWidth(c, 60);
  // Only row 8 is selected, so one row can show the selection colour in one column and the KSeF
  // mark in another, while the rest show plain row colours.
  Dok->Grid->clearSelection();
  Dok->Grid->selectionModel()->select(Dok->Grid->model()->index(RowOf(8), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QCoreApplication::processEvents();
  const QImage img = GridImage();
  kwtest::SaveScreenshot(Dok.get(), "dokumenty2-colours");
  // Types.
  EXPECT_EQ(Background(img, 3, "waluta"), QColor(0xFDF8D2)); // 601
  EXPECT_EQ(Background(img, 4, "waluta"), QColor(0xFFCCCC)); // 651
  EXPECT_EQ(Background(img, 6, "waluta"), QColor(0xFCFCFB)); // 30
  EXPECT_EQ(Background(img, 9, "waluta"), QColor(0xD5CDFF)); // 50
  EXPECT_EQ(Background(img, 7, "waluta"), QColor(0xD5F7EE)); // 10
  EXPECT_EQ(Background(img, 5, "waluta"), Dok->Grid->palette().color(QPalette::Base))
      << "551 has no colour of its own";
  // KSeF marks in "Numer": not sent, sent without number, selected too.
  EXPECT_EQ(Background(img, 8, "numer"), QColor(0x8855FF)) << "selected and not sent";
  EXPECT_EQ(Background(img, 11, "numer"), QColor(0x5577FF));
  EXPECT_EQ(Background(img, 2, "numer"), QColor(0xFAFAF9)) << "Poza KSeF keeps the type colour";
  EXPECT_EQ(Background(img, 1, "numer"), QColor(0xFAFAF9)) << "issued before KSeF";
  EXPECT_EQ(Background(img, 8, "waluta"), Dok->Grid->palette().color(QPalette::Highlight));
  // Overdue: 1 is unpaid past its term, 8 unpaid before it.
  EXPECT_TRUE(HasRedText(img, 1, "pozdozapl"));
  EXPECT_FALSE(HasRedText(img, 8, "pozdozapl"));
  EXPECT_FALSE(HasRedText(img, 2, "pozdozapl")) << "paid";
  // Without the type colours rows keep the grid's.
  Dok->close();
  // Both settings change while the window is closed, and the dataset is closed as well, so the
  // second Show reads the list again under the new settings.
  Db().SetBoolean("ItfShowDokTypeColors", false);
  Db().SetBoolean("KsefEnable", false);
  Dok->qDokumenty.Close();
  Show();
  // The checks below are inequalities, which a cell in the highlight colour would also satisfy, so
  // nothing may stay selected.
  Dok->Grid->clearSelection();
  QCoreApplication::processEvents();
  const QImage plain = GridImage();
  EXPECT_NE(Background(plain, 4, "waluta"), QColor(0xFFCCCC));
  EXPECT_NE(Background(plain, 8, "numer"), QColor(0x8855FF)) << "KSeF off";
  Dok->close();
}

TEST_F(DokActionsTest, SearchFindsWhatTheGridShows)
{
  ExpectSearchFindsWhatTheGridShows();
}

TEST_F(DokActionsTest, APaymentSavedThroughItsDialogIsShownAndFoundAsStored)
{
  ExpectPaymentsShownAndFoundAsStored();
}

TEST_F(DokActionsTest, OpenTakesTheRowsInTheirOrderAndReportsOnesWithoutBlob)
{
  Show();
  Select({11, 2});
  Dok->OpenSelectedDocuments();
  QList<int> opened;
  for (TCustomFrmDok *w : W->DocumentWindows())
    opened << Ids.key(w->Dok()->ID(), -1);
  EXPECT_EQ(opened, (QList<int>{11, 2}));
  EXPECT_EQ(W->DocumentWindows().at(0)->Dok()->Numer(), "FV/4/26");
  EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();

  // Row 6 stays in the list but has nothing to open. Its failure must not stop row 9, so the
  // windows grow from two to three and one message names the failed document.
  C().ExecSQL("delete from dokblob where dok_id = :d", {{"d", Ids[6]}});
  Select({6, 9});
  Dok->OpenSelectedDocuments();
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0], "Wystąpiły błędy. Niektóre dokumenty nie mogły zostać otwarte: \n\r"
                           "* Dokument F/9/25: Brak pliku dokumentu w bazie - plik nie jest "
                           "zapisany. Prawdopodobnie dokument nie został prawidłowo "
                           "wystawiony.\r\n");
  ASSERT_EQ(W->DocumentWindows().size(), 3);
  EXPECT_EQ(W->DocumentWindows().at(2)->Dok()->ID(), Ids[9]);
  EXPECT_GE(Waits.count(50), 4);

  // An open document comes to the front and can be neither opened nor deleted.
  Select({11});
  EXPECT_FALSE(Dok->actOpen->isEnabled());
  EXPECT_FALSE(Dok->actDelete->isEnabled());
  Dok->OpenSelectedDocuments();
  EXPECT_EQ(W->DocumentWindows().size(), 3);
  EXPECT_EQ(W->ActiveFrmDok()->Dok()->ID(), Ids[11]);
  Select({1});
  EXPECT_TRUE(Dok->actOpen->isEnabled());
  EXPECT_TRUE(Dok->actDelete->isEnabled());
  Dok->close();
}

// A paid-in-full invoice open in its window, its remark changed there, and
// its payment deleted in the payments window of the documents table: storing
// the window keeps the deletion; paid in full ticked in it records the
// payment again.
TEST_F(DokActionsTest, APaymentDeletedBesideAnOpenWindowStaysDeleted)
{
  Show();
  Select({2});
  Dok->OpenSelectedDocuments();
  ASSERT_EQ(W->DocumentWindows().size(), 1);
  auto *w = qobject_cast<TVrReportDokForm *>(W->DocumentWindows().at(0));
  ASSERT_NE(w, nullptr);
  auto *d = dynamic_cast<TDokSprzedazy *>(w->Dok());
  ASSERT_TRUE(d && d->ZaplaconoCalosc());
  d->SetUwagi("Uwaga");

  Select({2});
  TfrmDokProp &p = *Dok->DokProp;
  // The payments window works on the list's own dataset, so this has to be set before show loads
  // the payments of the selected row.
  p.qDoks = &Dok->qDokumenty;
  p.show();
  ASSERT_EQ(p.qPayment.RecordCount(), 1);
  Boxes.Push(mrYes);
  p.DeletePayment();
  p.close();
  const int id = Ids[2];
  // Amounts pass through Currency, so an integer 0 and a real 123.0 from the database compare as
  // the plain texts 0 and 123.
  auto money = [&](const char *Sql) {
    return Currency::FromDouble(C().ExecSQLScalar(Sql, {{"d", id}}).toDouble()).ToString();
  };
  // The sum over no rows is null, hence coalesce; payments whose confirmed column is null do not
  // count.
  const char *paid =
      "select coalesce(sum(amount), 0) from payment where doc_id = :d and confirmed is not null";
  const char *left = "select pozdozapl from dokument where dok_id = :d";
  ASSERT_EQ(money(paid), "0");
  ASSERT_EQ(money(left), "123");

  // The open window still holds the document as loaded, marked as paid in full, and its loader is
  // what gets saved. The save has to take the payment state from the table: 0 paid, 123 left, and
  // the flag in the object cleared too.
  TDokStore store(C(), AppDataModule());
  store.UpdateDok(w->DokLoader());
  EXPECT_EQ(money(paid), "0") << "the deleted payment put back";
  EXPECT_EQ(money(left), "123");
  EXPECT_FALSE(d->ZaplaconoCalosc());
  EXPECT_EQ(d->Zaplacono(), Currency());

  // Setting the flag now is a new decision made after the deletion, so the same save records 123
  // and leaves 0.
  d->SetZaplaconoCalosc(true);
  store.UpdateDok(w->DokLoader());
  EXPECT_EQ(money(paid), "123");
  EXPECT_EQ(money(left), "0");
  Dok->close();
}

TEST_F(DokActionsTest, ABuyerMissingFromTheContractorsIsTold)
{
  Show();
  Select({8}); // stored without a contractor
  Dok->actKontrahent->trigger();
  EXPECT_EQ(Messages(), QStringList{"Tego nabywcy nie ma w bazie danych"});
  Dok->close();
}

TEST_F(DokActionsTest, ChosenDocumentsLoadIntoMemoryUnlessOpen)
{
  Show();
  Select({9, 4});
  QStringList got;
  Dok->OpenSelectedDocumentsToMemory([&](TDokument &d) { got << d.Numer(); });
  EXPECT_EQ(got, (QStringList{"NK/1/26", "ZAL/1/25"}));
  EXPECT_TRUE(W->DocumentWindows().isEmpty()) << "only loaded";
  Select({4});
  Dok->OpenSelectedDocuments();
  got.clear();
  Select({4, 9});
  // Document 4 is open, so it is refused before the callback; document 9 reaches it, is noted and
  // then throws. Both failures end up in one message, which shows that the loop goes on after an
  // error.
  Dok->OpenSelectedDocumentsToMemory([&](TDokument &d) {
    got << d.Numer();
    if (d.Numer() == "NK/1/26")
      throw Exception("odrzucony");
  });
  EXPECT_EQ(got, QStringList{"NK/1/26"});
  EXPECT_EQ(Messages(),
            QStringList{"Wystąpiły błędy. Niektóre dokumenty nie mogły zostać wczytane: \n\r"
                        "* Dokument ZAL/1/25: Dokument jest otwarty w głównym oknie. Najpierw "
                        "należy go zamknąć i ponowić próbę. Numer dokumentu: ZAL/1/25\r\n"
                        "* Dokument NK/1/26: odrzucony\r\n"});
  Dok->close();
}

TEST_F(DokActionsTest, DeleteFollowsTheKsefStateAndTakesBlobAndPayments)
{
  SetRow(8, "ksef_invref = 'REF-8', status_code = 200"); // sent, accepted
  SetRow(1, "ksef_invref = 'REF-1', status_code = 440"); // rejected
  SetRow(11, "ksef_invref = 'Poza KSeF'");
  Show();
  const int before = Count("dokument");
  // Order matters: 11 is first declined and must still be there for the second try. An answer is
  // pushed for the refused row 8 too, where the single box is the refusal itself.
  struct Case
  {
    int Label;
    bool Enabled;
    int Answer;
    bool Gone;
  } cases[] = {{8, false, mrYes, false},
               {11, true, mrNo, false},
               {11, true, mrYes, true},
               {1, true, mrYes, true}};
  for (const Case &c : cases) {
    Boxes.Shown.clear();
    AppLog().Clock = [] { return QDateTime(QDate(2026, 2, 10), QTime(12, 0)); };
    const int logged = AppLog().Lines().size();
    Select({c.Label});
    const int id = Ids[c.Label];
    EXPECT_EQ(Dok->actDelete->isEnabled(), c.Enabled) << c.Label;
    Boxes.Push(c.Answer);
    // Called directly, past the action's enabled state, so the method's own check is tested as
    // well.
    Dok->DeleteExecute();
    ASSERT_EQ(Boxes.Shown.size(), 1u) << c.Label;
    EXPECT_EQ(Boxes.Shown[0].Msg, c.Enabled ? "Czy jesteś pewien że chcesz usunąć wybrany dokument "
                                              "z tabeli dokumentów?"
                                            : "Tego dokumentu nie można usunąć.")
        << c.Label;
    const bool gone = Count("dokument where dok_id = " + QString::number(id)) == 0;
    EXPECT_EQ(gone, c.Gone) << c.Label;
    if (c.Gone) {
      EXPECT_EQ(Count("dokblob where dok_id = " + QString::number(id)), 0);
      EXPECT_EQ(Count("payment where doc_id = " + QString::number(id)), 0);
      EXPECT_EQ(AppLog().Lines().mid(logged).filter("[TfrmDokumenty2"),
                QStringList{"2026-02-10 12:00:00: [TfrmDokumenty2/DeleteExecute]: Dokument w "
                            "tabeli usunięty. ID = " +
                            QString::number(id)});
      // The list must have been read again by the delete itself, since nothing here refreshes it.
      EXPECT_EQ(RowOf(c.Label), -1);
    }
  }
  EXPECT_EQ(Count("dokument"), before - 2);

  // A failing delete is told and changes nothing; the switch blocks deleting.
  C().ExecSQL("create trigger keep_docs before delete on dokument begin select raise(abort, "
              "'zablokowane'); end");
  Select({2});
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Dok->DeleteExecute();
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_TRUE(Boxes.Shown[1].Msg.startsWith("Nie udało się usunąć dokumentu:"))
      << Boxes.Shown[1].Msg.toStdString();
  // The trigger stops the delete of the document row, so blob and payments must still be there:
  // the three deletes succeed or fail together.
  EXPECT_EQ(Count("dokblob where dok_id = " + QString::number(Ids[2])), 1);
  EXPECT_GT(Count("payment where doc_id = " + QString::number(Ids[2])), 0);
  ProgramSettings()->DisableDokDelete = true;
  Dok->UpdateActions();
  EXPECT_FALSE(Dok->actDelete->isEnabled());
  // The setting and the log clock are not part of the window, so they are put back for whatever
  // runs next.
  ProgramSettings()->DisableDokDelete = false;
  AppLog().Clock = nullptr;
  Dok->close();
}

TEST(DokListRules, SimilarDocumentActionsByVatAndKind)
{
  using doklist::SimilarEnabled;
  // Position i in the Enabled lists answers for actions[i]. Row type 503 without VAT, for example,
  // allows 501, 20, 1 and 199 and refuses 0, 502 to 505 and 34.
  const int actions[] = {0, 501, 502, 503, 504, 505, 34, 20, 1, 199};
  struct Case
  {
    int RowTyp;
    bool Vat;
    QList<bool> Enabled; // in the order of the actions above
  } cases[] = {
      {501, true, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},  {30, true, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {22, true, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},   {503, false, {0, 1, 0, 0, 0, 0, 0, 1, 1, 1}},
      {501, false, {1, 1, 0, 0, 0, 0, 0, 1, 1, 1}}, {10, false, {1, 1, 0, 0, 0, 0, 0, 1, 1, 1}},
      {230, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  {551, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases)
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(SimilarEnabled(actions[i], c.RowTyp, true, c.Vat), c.Enabled[i])
          << c.RowTyp << " " << c.Vat << " action " << actions[i];
  EXPECT_FALSE(SimilarEnabled(501, 501, false, true)) << "an empty list";
}

TEST(DokListRules, PrintChoicesAndTheKsefLock)
{
  using namespace doklist;
  EXPECT_EQ(PrintModes({true, false, 1, {}}), (QList<int>{0, 1}));
  EXPECT_EQ(PrintModes({true, false, 0, {}}), (QList<int>{0}));
  EXPECT_EQ(PrintModes({false, false, 1, {}}), (QList<int>{1}));
  EXPECT_EQ(PrintModes({false, true, 0, {}}), (QList<int>{2}));
  const TKsefSettings on{true, QDate(2026, 2, 1)}, off{false, QDate(2026, 2, 1)};
  // With the switch on, the start date itself already locks: 1 February yes, 31 January no. A
  // reference without a number stays locked; a number or the text Poza KSeF lifts the lock. Type
  // 651 is locked like 501, types 603 and 30 are not.
  struct Case
  {
    TKsefRow Row;
    bool LockedOn, LockedOff;
  } cases[] = {
      {{501, {2026, 2, 1}, "", "", 0}, true, false},
      {{501, {2026, 1, 31}, "", "", 0}, false, false},
      {{501, {2026, 3, 1}, "REF", "", 0}, true, false},
      {{501, {2026, 3, 1}, "REF", "1234-KSEF", 0}, false, false},
      {{501, {2026, 3, 1}, "Poza KSeF", "", 0}, false, false},
      {{603, {2026, 3, 1}, "", "", 0}, false, false},
      {{651, {2026, 3, 1}, "", "", 0}, true, false},
      {{30, {2026, 3, 1}, "", "", 0}, false, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PrintLocked(c.Row, on), c.LockedOn)
        << c.Row.DokTyp << " " << c.Row.InvRef.toStdString();
    EXPECT_EQ(PrintLocked(c.Row, off), c.LockedOff) << c.Row.DokTyp;
  }
}

} // namespace
