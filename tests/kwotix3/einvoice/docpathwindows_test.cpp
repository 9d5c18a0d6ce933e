// The document windows through the wired main window, where the fault lies
// in the wiring between windows: keys the main window carries too, a login
// behind a modal dialog, the documents table after a document was issued
// elsewhere, saving an issued document, and the stock a deleted one gives back.

#include "docpathfixture.h"

#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/regsettings.h"
#include "core/settings.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "einvoice/ui/frmksefclient.h"
#include "einvoice/ui/frmksefpzlogin.h"
#include "printing/ui/vrpreview.h"
#include "support/xmlsecsign.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {

using namespace docpath;

// Two contractors that one search text finds.
class DocPathTwoBuyersTest : public DocPathTest
{
protected:
  void Seed(TDBSettings &Db) override
  {
    DocPathTest::Seed(Db);
    SecondId = AddContractor("ZIELONYOG", QStringLiteral("Zielony Ogród Sp. j."),
                             QStringLiteral("ul. Kwiatowa 5, 60-001 Poznań"), "7740001454", 7);
  }
  int SecondId = 0;
};

TEST_F(DocPathTwoBuyersTest, DocumentWindowKeysWinWhileItHasTheFocus)
{
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  FindBuyer(*f, "zielony");
  ASSERT_TRUE(f->actNext->isEnabled()) << "several hits";
  const int first = f->Sales()->Nabywca().ID();
  ASSERT_GT(first, 0);

  // Ctrl+N in the search box: the next hit, not a new document.
  f->edtNabywca->setFocus();
  ASSERT_TRUE(f->edtNabywca->hasFocus());
  QTest::keyClick(f->edtNabywca, Qt::Key_N, Qt::ControlModifier);
  EXPECT_NE(f->Sales()->Nabywca().ID(), first);
  EXPECT_TRUE(f->Sales()->Nabywca().ID() == BuyerId || f->Sales()->Nabywca().ID() == SecondId);
  EXPECT_EQ(W->DocumentWindows().size(), 1);

  // Ctrl+D on the printout: the header dialog "Dane dokumentu".
  f->vrPreview1->setFocus();
  QTest::keyClick(f->vrPreview1, Qt::Key_D, Qt::ControlModifier);
  QCoreApplication::processEvents();
  TfrmDokSet *header = DokSetDialog();
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->isVisible()) << "Ctrl+D opened the document's header";
  kwtest::SaveScreenshot(header, "docpath-keys-ctrl-d");
  header->close();

  // Ctrl+W: the e-mail of this document, asked first as it is not issued.
  f->vrPreview1->setFocus();
  Boxes.Shown.clear();
  Boxes.Push(mrNo);
  QTest::keyClick(f->vrPreview1, Qt::Key_W, Qt::ControlModifier);
  ASSERT_FALSE(Boxes.Shown.empty()) << "Ctrl+W did nothing";
  EXPECT_TRUE(Boxes.Shown.back().Msg.startsWith(
      "Dokument nie jest wystawiony. Czy na pewno chcesz wysłać ten dokument?"))
      << Boxes.Shown.back().Msg.toStdString();

  // Outside the document window the main window's key runs: the documents table.
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  if (QWidget *w = QApplication::focusWidget())
    w->clearFocus();
  bool table = false;
  OnModal([&](QWidget *m) {
    table = qobject_cast<TfrmDokumenty2 *>(m) != nullptr;
    if (auto *d = qobject_cast<QDialog *>(m))
      d->reject();
  });
  QTest::keyClick(W.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(table) << "Ctrl+D outside a document window opens \"Dokumenty\"";
}

// Issues the window's document with KSeF off; the saved dialog is closed.
void IssueClosing(TVrReportDokForm &F)
{
  F.Sales()->Nabywca().SetCountryCode("PL");
  F.Sales()->SetFormaPl(1, "przelew");
  QTimer::singleShot(0, [] {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(QApplication::activeModalWidget()))
      dlg->btnClose->click();
  });
  F.actMakeOut->trigger();
  ASSERT_TRUE(F.Dok()->Wystawiony());
}

TEST_F(DocPathTest, DocumentsTableListsWhatWasIssuedSinceItWasOpen)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
  IssueClosing(*f);
  const int firstId = f->Dok()->ID();

  auto listed = [this](int id) {
    bool found = false;
    OnModal([&](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr);
      found = t->qDokumenty.Locate("dok_id", id);
      kwtest::SaveScreenshot(t, "docpath-table-after-second-invoice");
      t->reject();
    });
    Trigger("actTableDokumenty2");
    return found;
  };
  // Every period: the list does not depend on today's date.
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  EXPECT_TRUE(listed(firstId));

  // Another invoice issued after the table was read: there when shown again.
  TVrReportDokForm *g = NewDocument(501);
  ASSERT_NE(g, nullptr);
  FindBuyer(*g, "hurtownia ziel");
  AddLine(*g, "BLAT", "Blat dębowy", 2, "100.00", "0.23");
  IssueClosing(*g);
  EXPECT_TRUE(listed(g->Dok()->ID()));

  // Shown without modality (as the maintenance runs show it): a document
  // issued meanwhile appears without a filter being touched.
  TfrmDokumenty2 *t = Dokumenty2Window();
  ASSERT_NE(t, nullptr);
  t->setModal(false);
  t->show();
  QCoreApplication::processEvents();
  TVrReportDokForm *h = NewDocument(501);
  ASSERT_NE(h, nullptr);
  FindBuyer(*h, "hurtownia ziel");
  AddLine(*h, "BLAT", "Blat dębowy", 3, "100.00", "0.23");
  IssueClosing(*h);
  QCoreApplication::processEvents();
  EXPECT_TRUE(t->qDokumenty.Locate("dok_id", h->Dok()->ID()));
  t->done(QDialog::Rejected);
}

// Ctrl+S on a document just issued: the save dialog offers a file name in
// the documents folder, and the file is written there.
TEST_F(DocPathTest, SavingAJustIssuedDocumentOffersASafeNameInTheDocumentsFolder)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  ProgramSettings()->DefaultDokPath.clear();
  ASSERT_TRUE(QDir(QString::fromStdString(Home.home().string())).mkpath("Documents"));
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
  IssueClosing(*f);
  const QString numer = f->Dok()->Numer();
  ASSERT_TRUE(numer.contains('/')) << numer.toStdString();

  QString offered;
  W->SaveFileNameHook = [&](const QString &, const QString &Dir, const QString &) {
    offered = Dir;
    return Dir;
  };
  Boxes.Shown.clear();
  Trigger("actFileSave");
  EXPECT_EQ(offered, PathTool().Documents() + SafeFileName(f->Dok()->DokTitleCaption()) + ".kw3");
  EXPECT_TRUE(offered.startsWith(QString::fromStdString(Home.home().string()) + "/Documents/"))
      << offered.toStdString();
  EXPECT_FALSE(QFileInfo(offered).fileName().contains('/'));
  EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().Msg.toStdString();
  EXPECT_TRUE(QFileInfo(offered).isFile());
  EXPECT_EQ(f->Dok()->FileName(), offered);
  W->SaveFileNameHook = nullptr;
}

// Issuing takes goods out of stock; deleting the document from the table
// gives them back.
TEST_F(DocPathTest, DeletingAnIssuedInvoiceGivesItsStockBack)
{
  auto stock = [this] {
    return Conn()
        .ExecSQLScalar("select ilosc from towar where towar_id = :i", {{"i", GoodsId}})
        .toDouble();
  };
  ASSERT_EQ(stock(), 10.0);
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLineFromCatalogue(*f, QString::fromUtf8("blat dę"), "3");
  IssueClosing(*f);
  const int id = f->Dok()->ID();
  EXPECT_EQ(stock(), 7.0);
  f->parentWidget()->close();
  QCoreApplication::processEvents();

  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
  Boxes.Shown.clear();
  OnModal([&](QWidget *m) {
    auto *t = qobject_cast<TfrmDokumenty2 *>(m);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->qDokumenty.Locate("dok_id", id));
    t->Grid->selectRow(t->qDokumenty.RecNo());
    t->UpdateActions();
    ASSERT_TRUE(t->actDelete->isEnabled());
    Boxes.Push(mrYes);
    t->actDelete->trigger();
    t->reject();
  });
  Trigger("actTableDokumenty2");
  EXPECT_EQ(
      Conn().ExecSQLScalar("select count(*) from dokument where dok_id = :i", {{"i", id}}).toInt(),
      0);
  EXPECT_EQ(stock(), 10.0);
}

// A window that a command opens comes to the front, in the view mode the
// documents are in: maximized after a maximized one, as a window of its own
// in front of cascaded ones. Each command is given as a user gives it: the
// new-document dialog, the printout's menu, the toolbar, the open dialog.
TEST_F(DocPathTest, AWindowOpenedByACommandComesToTheFrontInTheViewModeOfTheOthers)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  const QString file = QString::fromStdString((Tmp.path() / "zapisany.kw3").string());
  {
    TVrReportDokForm *s = NewDocument(501);
    ASSERT_NE(s, nullptr);
    AddLine(*s, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
    s->SaveToFile(file);
    s->parentWidget()->close();
    QCoreApplication::processEvents();
  }
  TVrReportDokForm *f = NewDocument(651);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 10, "100.00", "0.23");
  dynamic_cast<TDokKSeFBase *>(f->Dok())->SetWielkoscZaliczki(Currency::Parse(u"246.00"));
  IssueClosing(*f);
  f->UpdateActions();
  ASSERT_TRUE(f->actKorekta->isEnabled());
  ASSERT_TRUE(f->actRozliczenie->isEnabled());
  auto *fsub = qobject_cast<QMdiSubWindow *>(f->parentWidget());
  ASSERT_NE(fsub, nullptr);
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  // The file dialog is modal, as the program's is.
  W->OpenFileNameHook = [&](const QString &, const QString &, const QString &) {
    QDialog dlg(W.get());
    QTimer::singleShot(0, &dlg, &QDialog::accept);
    dlg.exec();
    return file;
  };

  struct Step
  {
    const char *Command;
    std::function<void()> Run;
  };
  const Step steps[] = {
      {"Nowy dokument", [&] { NewDocument(501); }},
      {"Korekta from the printout's menu",
       [&] {
         f->UpdateActions();
         f->bsSkinPopupMenu1->popup(f->vrPreview1->mapToGlobal(QPoint(40, 40)));
         ASSERT_TRUE(QTest::qWaitForWindowExposed(f->bsSkinPopupMenu1));
         f->bsSkinPopupMenu1->setActiveAction(f->actKorekta);
         QTest::keyClick(f->bsSkinPopupMenu1, Qt::Key_Return);
       }},
      {"Rozliczenie from the toolbar",
       [&] {
         QWidget *b = f->tbrMain->widgetForAction(f->actRozliczenie);
         ASSERT_NE(b, nullptr);
         QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"Otwórz", [&] { Trigger("actFileOpen"); }},
  };
  for (const bool maximized : {true, false}) {
    for (const Step &s : steps) {
      SCOPED_TRACE(std::string(s.Command) + (maximized ? ", maximized" : ", cascaded"));
      // The advance invoice in front, the focus in its printout.
      W->MdiArea()->setActiveSubWindow(fsub);
      if (maximized)
        fsub->showMaximized();
      else {
        for (QMdiSubWindow *w : W->MdiArea()->subWindowList())
          w->showNormal();
        Trigger("actWindowCascade1");
        W->MdiArea()->setActiveSubWindow(fsub);
      }
      W->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
      f->vrPreview1->setFocus();
      QCoreApplication::processEvents();
      ASSERT_EQ(W->MdiArea()->activeSubWindow(), fsub);
      const auto before = W->MdiArea()->subWindowList();

      s.Run();
      // The main window is activated again once a dialog or a menu has
      // closed (the offscreen platform leaves that to the test): that is
      // when the focus would take the old window back to the front.
      W->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == W.get(); }));
      QCoreApplication::processEvents();
      const auto after = W->MdiArea()->subWindowList();
      ASSERT_EQ(after.size(), before.size() + 1) << "one window more";
      QMdiSubWindow *added = after.last();
      EXPECT_EQ(W->MdiArea()->activeSubWindow(), added) << "the new window is the active one";
      EXPECT_EQ(W->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), added)
          << "and in front";
      EXPECT_EQ(added->isMaximized(), maximized);
      EXPECT_TRUE(added->isAncestorOf(QApplication::focusWidget())) << "with the focus";
      EXPECT_EQ(W->DokTabBar()->currentIndex(), after.size() - 1) << "its tab current";
      if (s.Command == steps[0].Command)
        WindowShot(maximized ? "docpath-new-window-in-front-maximized"
                             : "docpath-new-window-in-front-cascaded");
      // The window is closed again unchanged.
      if (auto *d = dynamic_cast<TCustomFrmDok *>(added->widget()); d && d->Dok())
        d->Dok()->SetModified(false);
      added->close();
      QCoreApplication::processEvents();
    }
  }
  W->OpenFileNameHook = nullptr;
}

// "Wyślij do KSeF" while the access has run out: the login runs over the
// saved dialog (the signed-file window is the modal one), then the invoice
// is sent.
TEST_F(DocPathKsefTest, SendingWhileLoggedOutLogsInOverTheSavedDialog)
{
  KW_IN_PRIVATE_KEYRING();
  TKsefClient &k = Wiring->Ksef();
  k.Logout();
  ASSERT_FALSE(k.LoggedIn());
  W->Startup().Settings().RegMain().SetInteger("KsefAuthType", 0);
  const auto certs = Home.data() / "Tervane" / "govlink" / "certs";
  const auto signedFile = Tmp.path() / "podpisany.xml";
  TfrmKsefPZLogin &pz = Wiring->Console().PZLogin();
  pz.ChooseFile = [&](const QString &dir, const QString &name) {
    kwtest::SignWithXmlsec1((dir + "/" + name).toStdString(), certs / "key.pem", certs / "cert.pem",
                            signedFile);
    return QString::fromStdString(signedFile.string());
  };

  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  Refresh(*f);
  auto *doc = dynamic_cast<TDokKSeFBase *>(f->Dok());
  ASSERT_NE(doc, nullptr);

  bool overDialog = false;
  OnModal([&](QWidget *m) {
    auto *dlg = qobject_cast<TfrmMakeOut *>(m);
    ASSERT_NE(dlg, nullptr) << m->metaObject()->className();
    dlg->Wait = [](int) {};
    // Polled: the window opens only after the access check has run.
    QTimer poll;
    poll.setInterval(20);
    QDeadlineTimer deadline(20000);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QApplication::activeModalWidget() == &pz) {
        poll.stop();
        overDialog = dlg->isVisible();
        kwtest::SaveScreenshot(&pz, "docpath-login-over-saved-dialog");
        pz.btnImportSignedXML2->click();
      } else if (deadline.hasExpired()) {
        poll.stop();
      }
    });
    poll.start();
    dlg->btnSendToKSeF->click();
    kwtest::SaveScreenshot(dlg, "docpath-sent-after-login");
    dlg->btnClose->click();
  });
  f->actMakeOut->trigger();
  EXPECT_TRUE(ModalSeen);
  EXPECT_TRUE(overDialog) << "the signed-file window over the saved dialog";
  EXPECT_TRUE(k.LoggedIn());
  EXPECT_TRUE(TKsefClient::IsKsefNumber(doc->NumerKSeF())) << doc->NumerKSeF().toStdString();
  QStringList texts;
  for (const auto &b : Boxes.Shown)
    texts << b.Msg;
  EXPECT_TRUE(texts.contains(
      "Uwierzytelnianie zakończone. Przyznano dostęp do konta (NIP: " + KSellerNip + ")."))
      << texts.join("\n").toStdString();
  EXPECT_TRUE(texts.filter("Niezalogowany").isEmpty()) << texts.join("\n").toStdString();
}

} // namespace
