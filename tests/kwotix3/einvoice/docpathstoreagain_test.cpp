// An issued document stored again from its window while another user stored
// or deleted it since the window read it: refused, the other user's document
// kept; the window's own stores (issuing, storing again, the saved dialog's
// KSeF steps) do not refuse its next one.
#include "docpathstoreagain.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

using namespace docpath;

class DocPathStoreAgainTest : public StoreAgainSteps<DocPathTest>
{
};
class DocPathKsefStoreAgainTest : public StoreAgainSteps<DocPathKsefTest>
{
};

TEST_F(DocPathStoreAgainTest, AWindowsCopyIsNotStoredOverAnotherUsersChange)
{
  const QString changed = QStringLiteral(
      "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\nDokument (ID: %1) "
      "został zmieniony przez innego użytkownika od chwili otwarcia. Nic nie zapisano; otwórz go "
      "ponownie.");
  const QString deleted = QStringLiteral(
      "Wystąpił błąd podczas wprowadzania dokumentu do tabeli. Treść błędu:\r\nDokument (ID: %1) "
      "został usunięty przez innego użytkownika.");
  const struct
  {
    const char *What;
    bool FromTable; // opened again from the documents table
    bool Deleted;   // the other user deletes it instead
    bool ByClosing; // stored by closing the window with "Tak", not by "Gotowe"
  } cases[] = {
      {"issued in the window", false, false, false},
      {"opened from the table, closed with Tak", true, false, true},
      {"opened from the table, deleted meanwhile", true, true, false},
  };
  for (const auto &c : cases) {
    TVrReportDokForm *f = Issued(501);
    ASSERT_NE(f, nullptr) << c.What;
    if (c.FromTable)
      f = Reopened(f);
    ASSERT_NE(f, nullptr) << c.What;
    const int id = f->Dok()->ID();
    const QString before = Stored(Conn(), id);
    if (c.Deleted) {
      TDokStore(Conn(), AppDataModule()).DeleteDok(id);
    } else {
      OtherUserRenames(Conn(), id);
    }
    ChangeSellerInfo(*f);
    ASSERT_TRUE(f->Dok()->Modified()) << c.What;
    Boxes.Shown.clear();
    // Stored after all: the saved dialog, closed here.
    bool saved = false;
    kwtest::QueuedSteps whenStored;
    this->CloseSavedDialog(whenStored, saved);
    if (c.ByClosing)
      qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
    else
      f->actMakeOut->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(saved) << c.What << ": stored over the other user's change";
    ASSERT_FALSE(Boxes.Shown.empty()) << c.What;
    EXPECT_EQ(Boxes.Shown.back().Msg, (c.Deleted ? deleted : changed).arg(id)) << c.What;
    if (!IsOpen(f)) {
      ADD_FAILURE() << c.What << ": the window closed";
      continue;
    }
    EXPECT_TRUE(f->Dok()->Modified()) << c.What;
    EXPECT_EQ(Stored(Conn(), id),
              c.Deleted ? QString() : KOtherLine + " | " + before.section(" | ", 1))
        << c.What;
    f->Dok()->SetModified(false);
    qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();
  }
}

// What the window stores itself, by issuing or storing again, is what the
// saved dialog checks against before it sends: another user's change since
// refuses the sending, nothing goes to KSeF.
TEST_F(DocPathKsefStoreAgainTest, TheSavedDialogSendsOnlyWhatIsStored)
{
  KW_IN_PRIVATE_KEYRING();
  const QString changed = QStringLiteral(
      "Dokument (ID: %1) został zmieniony przez innego użytkownika od chwili otwarcia. Nic nie "
      "zapisano; otwórz go ponownie.");

  // Changed by another user while the saved dialog is open.
  int id = -1;
  QString sendBox;
  TVrReportDokForm *f = Issued(501, [&](TfrmMakeOut &dlg) {
    id = W->ActiveFrmDok()->Dok()->ID();
    OtherUserRenames(Conn(), id);
    Boxes.Shown.clear();
    dlg.btnSendToKSeF->click();
    sendBox = Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg;
  });
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(sendBox, changed.arg(id));
  auto *k = dynamic_cast<TDokKSeFBase *>(f->Dok());
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->InvoiceRefNum().isEmpty()) << "nothing sent";
  EXPECT_TRUE(Conn()
                  .ExecSQLScalar("select ksef_invref from dokument where dok_id = :i", {{"i", id}})
                  .isNull());
  EXPECT_TRUE(Stored(Conn(), id).startsWith(KOtherLine + " | "));
  f->Dok()->SetModified(false);
  qobject_cast<QMdiSubWindow *>(f->parentWidget())->close();

  // Issued and not sent, changed and stored again from the window: the
  // saved dialog sends it, and asks for its status, without a refusal.
  TVrReportDokForm *g = Issued(501);
  ASSERT_NE(g, nullptr);
  ChangeSellerInfo(*g);
  Boxes.Shown.clear();
  QString statusBox;
  OnModal([&](QWidget *m) {
    auto *dlg = qobject_cast<TfrmMakeOut *>(m);
    ASSERT_NE(dlg, nullptr);
    dlg->Wait = [](int) {};
    dlg->btnSendToKSeF->click();
    Boxes.Shown.clear();
    dlg->btnKSeFDokStatus->click();
    statusBox = Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg;
    dlg->btnClose->click();
  });
  auto *gk = dynamic_cast<TDokKSeFBase *>(g->Dok());
  const int gid = gk->ID();
  g->actMakeOut->trigger();
  EXPECT_TRUE(statusBox.startsWith("Potwierdzono wysyłkę dokumentu. Numer KSeF: "))
      << statusBox.toStdString();
  const TDokRow row = TDokStore(Conn()).ReadDokRow(gid);
  EXPECT_TRUE(TKsefClient::IsKsefNumber(row.KsefNr)) << row.KsefNr.toStdString();
  EXPECT_EQ(row.StatusCode, 200) << "the status the query gave";
  EXPECT_TRUE(Stored(Conn(), gid).endsWith(" | " + KOwnInfo));
}

// An invoice issued paid in full (123.00) and enlarged in its window by a
// line of 20.00 net at 23 % (24.60): "Zapłacono całość" means the whole
// amount due is paid, so "Gotowe" records the 24.60 as paid. The window's
// printout, the row, the payments and the unpaid documents agree: 147.60
// paid, nothing left.
TEST_F(DocPathStoreAgainTest, AnInvoicePaidInFullAndEnlargedStaysPaidInFull)
{
  TVrReportDokForm *f = Issued(501, {}, [](TDokSprzedazy &D) { D.SetZaplaconoCalosc(true); });
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  auto money = [this, id](const char *Sql) {
    return Currency::FromDouble(Conn().ExecSQLScalar(Sql, {{"i", id}}).toDouble());
  };
  const char *paidSql = "select coalesce(sum(amount), 0) from payment where doc_id = :i and "
                        "confirmed is not null";
  ASSERT_EQ(money(paidSql), Currency::FromInt(123));
  AddLine(*f, "OLEJ", "Olej do drewna", 1, "20.00", "0.23");
  Refresh(*f);
  ASSERT_EQ(f->Sales()->DoZaplaty(), Currency::Parse(u"147.60"));
  EXPECT_TRUE(Gotowe(f, {mrYes}));
  EXPECT_EQ(money("select pozdozapl from dokument where dok_id = :i"), Currency());
  EXPECT_EQ(money(paidSql), Currency::Parse(u"147.60"));
  EXPECT_EQ(Conn()
                .ExecSQLScalar("select count(*) from dokument where (pozdozapl<>0) OR "
                               "(pozdozapl_b<>0)")
                .toInt(),
            0)
      << "Niezapłacone";
  // Opened again from the documents table (storing closed the window).
  TVrReportDokForm *g = IsOpen(f) ? f : Opened(id);
  ASSERT_NE(g, nullptr);
  Refresh(*g);
  const QString pages = PagesText(*g);
  auto line = [&pages](const QString &Label) {
    const qsizetype at = pages.indexOf(Label);
    return at < 0 ? QString() : pages.mid(at, pages.indexOf(u'\n', at) - at).simplified();
  };
  EXPECT_EQ(line("Zapłacono:"), "Zapłacono: 147,60 zł") << pages.toStdString();
  EXPECT_EQ(line("Pozostało do zapłaty:"), "Pozostało do zapłaty: 0,00 zł");
  PageShot(*g, 0, "docpath-paid-in-full-enlarged");
  g->Dok()->SetModified(false);
}

} // namespace
