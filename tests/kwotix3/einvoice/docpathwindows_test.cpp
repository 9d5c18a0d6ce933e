// The document windows through the wired main window, where the fault lies
// in the wiring between windows: keys the main window carries too, a login
// behind a modal dialog, the documents table after a document was issued
// elsewhere, saving an issued document, and the stock a deleted one gives back.

#include "docpathfixture.h"

#include "core/formatsettings.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/regsettings.h"
#include "core/settings.h"
#include "docwindows/doklistfilter.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdoksettings.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "einvoice/ui/frmksefcertlogin.h"
#include "einvoice/ui/frmksefclient.h"
#include "einvoice/ui/frmksefpzlogin.h"
#include "platform/registry.h"
#include "printing/ui/vrpreview.h"
#include "shell/ui/frmsettings.h"
#include "shell/ui/messageboxpresenter.h"
#include "shell/ui/shellopen.h"
#include "support/griddrag.h"
#include "support/queuedsteps.h"
#include "support/xmlsecsign.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <cstdlib>
#include <map>

#include <algorithm>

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

// Every key of the main window and of a document window, pressed with the
// focus in the document's printout (Inside) or on the main window itself.
// While the focus is inside, a key both windows carry runs the document
// window's action when it is enabled, else the main window's; outside, the
// main window's. A key whose actions are all disabled runs nothing, and no key
// may leave Qt finding it ambiguous. What the actions open is closed again;
// the keys in Skip are left to the caller.
void PressEveryKey(TfrmMain &W, TVrReportDokForm &F, bool Inside, const QStringList &Skip = {})
{
  QList<QKeySequence> keys;
  const QList<QAction *> own = F.actions(), main = W.actions();
  for (const QList<QAction *> *list : {&own, &main})
    for (QAction *a : *list)
      for (const QKeySequence &k : a->shortcuts())
        if (!keys.contains(k) && !Skip.contains(k.toString()) && (Inside || list == &main))
          keys << k;
  ASSERT_TRUE(keys.contains(QKeySequence("Ctrl+N")) && keys.contains(QKeySequence("Alt+F4")));
  // Each key as the main keyboard gives it, and again from the keypad where
  // the keypad has it (Enter; Ins and Del with Num Lock off; the digits).
  auto onKeypad = [](Qt::Key k) {
    return k == Qt::Key_Enter || k == Qt::Key_Insert || k == Qt::Key_Delete ||
           (k >= Qt::Key_0 && k <= Qt::Key_9);
  };
  QList<QPair<QKeySequence, bool>> presses;
  for (const QKeySequence &k : keys) {
    presses.append({k, false});
    if (onKeypad(k[0].key()))
      presses.append({k, true});
  }
  ASSERT_TRUE(!Inside || std::any_of(presses.begin(), presses.end(), [](const auto &p) {
    return p.second;
  })) << "a key of the keypad";

  QList<QAction *> fired;
  QList<QMetaObject::Connection> links;
  for (const QList<QAction *> *list : {&own, &main})
    for (QAction *a : *list)
      links << QObject::connect(a, &QAction::triggered, [&fired, a] { fired << a; });
  // Windows that the keys open are dismissed as a user would.
  QTimer dismiss;
  dismiss.setInterval(0);
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    QWidget *m = QApplication::activeModalWidget();
    if (auto *saved = qobject_cast<TfrmMakeOut *>(m))
      saved->btnClose->click();
    else if (auto *d = qobject_cast<QDialog *>(m))
      d->reject();
    else if (m)
      m->close();
  });
  // Alt+F4 would end the program: its close is refused here.
  struct TKeepOpen : QObject
  {
    bool eventFilter(QObject *, QEvent *e) override
    {
      if (e->type() != QEvent::Close)
        return false;
      e->ignore();
      return true;
    }
  } keepOpen;
  W.installEventFilter(&keepOpen);
  ShellOpenHook() = [](const QUrl &) { return true; };
  W.OpenFileNameHook = [](const QString &, const QString &, const QString &) { return QString(); };
  W.SaveFileNameHook = [](const QString &, const QString &, const QString &) { return QString(); };
  auto *fsub = qobject_cast<QMdiSubWindow *>(F.parentWidget());

  for (const auto &[key, keypad] : presses) {
    SCOPED_TRACE(key.toString().toStdString() + (keypad ? " (keypad)" : "") +
                 (Inside ? " in the document window" : " outside it"));
    // The keys go to the active window; the offscreen platform does not
    // give the activation back when a dialog closes.
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&W] { return QApplication::activeWindow() == &W; }));
    W.MdiArea()->setActiveSubWindow(fsub);
    W.UpdateActions();
    F.UpdateActions();
    QWidget *target = &W;
    if (Inside) {
      F.vrPreview1->setFocus();
      target = F.vrPreview1;
    } else if (QWidget *w = QApplication::focusWidget()) {
      w->clearFocus();
    }
    auto enabledWith = [&key](const QList<QAction *> &List) -> QAction * {
      for (QAction *a : List)
        if (a->isEnabled() && a->shortcuts().contains(key))
          return a;
      return nullptr;
    };
    QAction *expected = Inside ? enabledWith(own) : nullptr;
    if (!expected)
      expected = enabledWith(main);
    const QSet<QWidget *> shown = [] {
      QSet<QWidget *> v;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
          v << w;
      return v;
    }();
    const auto subs = W.MdiArea()->subWindowList();
    fired.clear();
    kwtest::ShortcutWarnings::Take();

    dismiss.start();
    const QKeyCombination c = key[0];
    QTest::keyClick(target, c.key(),
                    c.keyboardModifiers() | (keypad ? Qt::KeypadModifier : Qt::NoModifier));
    QCoreApplication::processEvents();
    dismiss.stop();

    const QStringList warnings = kwtest::ShortcutWarnings::Take();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    // An action's handler runs before the recorder, so the action the key
    // ran is recorded after those it ran in turn.
    if (expected) {
      EXPECT_FALSE(fired.isEmpty())
          << "nothing ran; expected " << qPrintable(expected->objectName());
      if (!fired.isEmpty()) {
        EXPECT_EQ(fired.last(), expected) << qPrintable(fired.last()->objectName()) << " ran, not "
                                          << qPrintable(expected->objectName());
      }
    } else {
      EXPECT_TRUE(fired.isEmpty()) << qPrintable(fired.first()->objectName()) << " ran";
    }
    // What the key opened is closed: windows of their own, new documents.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible() && !shown.contains(w))
        w->close();
    for (QMdiSubWindow *s : W.MdiArea()->subWindowList())
      if (!subs.contains(s)) {
        if (auto *d = qobject_cast<TCustomFrmDok *>(s->widget()); d && d->Dok())
          d->Dok()->SetModified(false);
        s->close();
      }
    QCoreApplication::processEvents();
  }
  for (const auto &l : links)
    QObject::disconnect(l);
  W.removeEventFilter(&keepOpen);
  ShellOpenHook() = nullptr;
  W.OpenFileNameHook = nullptr;
  W.SaveFileNameHook = nullptr;
}

TEST_F(DocPathTwoBuyersTest, DocumentWindowKeysWinWhileItHasTheFocus)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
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

  // Every key before the document is issued, then Ctrl+Enter on the keypad
  // issues it, and every key again. Questions are answered No; no printer.
  Boxes.DefaultResult = mrNo;
  W->PrinterCountHook = [] { return 0; };
  PressEveryKey(*W, *f, true, {"Ctrl+Return", "Ctrl+Enter"});
  PressEveryKey(*W, *f, false);
  AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
  f->Sales()->Nabywca().SetCountryCode("PL");
  f->Sales()->SetFormaPl(1, "przelew");
  Refresh(*f);
  OnModal([](QWidget *m) {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(m))
      dlg->btnClose->click();
  });
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == W.get(); }));
  f->vrPreview1->setFocus();
  Boxes.Shown.clear();
  Boxes.Push(mrYes); // "Czy dokument jest już na pewno przygotowany…"
  QTest::keyClick(f->vrPreview1, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_TRUE(f->Dok()->Wystawiony())
      << "Ctrl+Enter on the keypad issued the document: "
      << (Boxes.Shown.empty() ? std::string() : Boxes.Shown.back().Msg.toStdString());
  PressEveryKey(*W, *f, true);
  PressEveryKey(*W, *f, false);
}

// Issues the window's document with KSeF off; the saved dialog is closed.
void IssueClosing(TVrReportDokForm &F)
{
  F.Sales()->Nabywca().SetCountryCode("PL");
  F.Sales()->SetFormaPl(1, "przelew");
  kwtest::QueuedSteps closing;
  closing.Queue([] {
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

// An issued invoice whose seller information is changed through "Ustawienia
// dokumentu" is modified; closing it asks whether to store the change:
// "Anuluj" keeps the window, "Tak" stores the document again as "Gotowe"
// does (under its id and number), "Nie" closes without the change.
TEST_F(DocPathTest, ClosingAChangedIssuedDocumentAsksWhetherToStoreTheChange)
{
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  auto issued = [&] {
    TVrReportDokForm *d = NewDocument(501);
    if (d) {
      FindBuyer(*d, "hurtownia ziel");
      AddLine(*d, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
      IssueClosing(*d);
    }
    return d;
  };
  auto changeSellerInfo = [&](TVrReportDokForm &F, const QString &Info) {
    ModalSeen = false;
    OnModal([Info](QWidget *m) {
      auto *dlg = qobject_cast<TfrmDokSettings *>(m);
      if (!dlg) {
        m->close();
        return;
      }
      dlg->mmoSellerInfo->setPlainText(Info);
      dlg->btnOK->click();
    });
    F.actDokSettings->trigger();
    EXPECT_TRUE(ModalSeen) << "Ustawienia dokumentu";
  };
  auto stored = [&](int Id) {
    TDokStore store(Conn(), AppDataModule());
    auto *s = dynamic_cast<TDokSprzedazy *>(store.OpenDokToMemory(Id));
    return s ? s->Numer() + " | " + s->Sprzedawca().InfoText() : QString();
  };
  auto isOpen = [&](QMdiSubWindow *Sub) {
    QCoreApplication::processEvents();
    return W->MdiArea()->subWindowList().contains(Sub);
  };
  const QString changed = "Kapitał zakładowy 50 000 zł";

  TVrReportDokForm *f = issued();
  ASSERT_NE(f, nullptr);
  const int id = f->Dok()->ID();
  const QString numer = f->Dok()->Numer(), before = stored(id);
  ASSERT_TRUE(before.startsWith(numer + " | ")) << before.toStdString();
  ASSERT_FALSE(before.contains(changed));
  changeSellerInfo(*f, changed);
  ASSERT_TRUE(f->Dok()->Modified());
  auto *sub = qobject_cast<QMdiSubWindow *>(f->parentWidget());
  ASSERT_NE(sub, nullptr);
  const QString title = f->windowTitle();

  // The question as the program shows it; "Anuluj".
  TMessageBoxPresenter real(W.get());
  MessageDlgs().SetPresenter(&real);
  QString shown;
  QStringList buttons;
  ModalSteps.Queue([&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    shown = box->text();
    for (QAbstractButton *b : box->buttons())
      buttons << b->text().remove(QLatin1Char('&'));
    kwtest::SaveScreenshot(box, "close-changed-issued-question");
    WindowShot("close-changed-issued-window");
    if (QAbstractButton *cancel = box->button(QMessageBox::Cancel))
      cancel->click();
  });
  sub->close();
  MessageDlgs().SetPresenter(&Boxes);
  EXPECT_EQ(shown, "W wystawionym dokumencie " + title +
                       " zostały wykonane zmiany.\nCzy zapisać zmiany w dokumencie?");
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Anuluj", "Nie", "Tak"}));
  EXPECT_TRUE(isOpen(sub)) << "Anuluj keeps the window";
  EXPECT_TRUE(f->Dok()->Modified());
  EXPECT_EQ(stored(id), before);

  // "Tak": the question of storing an issued document again, the saved
  // dialog, and the window closes with the change stored.
  Boxes.Shown.clear();
  Boxes.Push(mrYes);
  Boxes.Push(mrYes);
  ModalSteps.Queue([] {
    if (auto *dlg = qobject_cast<TfrmMakeOut *>(QApplication::activeModalWidget()))
      dlg->btnClose->click();
  });
  sub->close();
  EXPECT_FALSE(isOpen(sub));
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_TRUE(Boxes.Shown[1].Msg.startsWith("Ten dokument był już wystawiony."))
      << Boxes.Shown[1].Msg.toStdString();
  EXPECT_EQ(stored(id), numer + " | " + changed);
  EXPECT_EQ(Conn().ExecSQLScalar("select count(*) from dokument").toInt(), 1);

  // "Nie": closed, the stored document as it was.
  TVrReportDokForm *g = issued();
  ASSERT_NE(g, nullptr);
  const int id2 = g->Dok()->ID();
  const QString before2 = stored(id2);
  changeSellerInfo(*g, "Zmiana porzucona");
  ASSERT_TRUE(g->Dok()->Modified());
  auto *sub2 = qobject_cast<QMdiSubWindow *>(g->parentWidget());
  ASSERT_NE(sub2, nullptr);
  Boxes.Shown.clear();
  Boxes.Push(mrNo);
  sub2->close();
  EXPECT_FALSE(isOpen(sub2));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(stored(id2), before2);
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
  // Two stored invoices for the documents table: one stays open behind
  // the advance invoice, the other is closed.
  auto issued = [&](double Ilosc) {
    TVrReportDokForm *d = NewDocument(501);
    if (d) {
      FindBuyer(*d, "hurtownia ziel");
      AddLine(*d, "BLAT", "Blat dębowy", Ilosc, "100.00", "0.23");
      IssueClosing(*d);
    }
    return d;
  };
  TVrReportDokForm *open = issued(2), *closed = issued(3);
  ASSERT_TRUE(open && closed);
  const int openId = open->Dok()->ID(), closedId = closed->Dok()->ID();
  auto *opensub = qobject_cast<QMdiSubWindow *>(open->parentWidget());
  ASSERT_NE(opensub, nullptr);
  closed->parentWidget()->close();
  QCoreApplication::processEvents();
  Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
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
    // The window that comes to the front when it is not the new one.
    QMdiSubWindow *Front = nullptr;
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
      // Both stored invoices chosen in "Dokumenty": the closed one opens,
      // the open one comes to the front after it.
      {"Otwórz from the documents table, one of them open",
       [&] {
         OnModal([&](QWidget *m) {
           auto *t = qobject_cast<TfrmDokumenty2 *>(m);
           ASSERT_NE(t, nullptr);
           ASSERT_TRUE(t->qDokumenty.Locate("dok_id", openId));
           const int openRow = t->qDokumenty.RecNo();
           ASSERT_TRUE(t->qDokumenty.Locate("dok_id", closedId));
           const int closedRow = t->qDokumenty.RecNo();
           t->Grid->selectRow(closedRow);
           t->Grid->selectionModel()->select(t->Grid->model()->index(openRow, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
           t->UpdateActions();
           ASSERT_TRUE(t->actOpen->isEnabled());
           t->actOpen->trigger();
         });
         Trigger("actTableDokumenty2");
         ASSERT_TRUE(ModalSeen) << "the documents table";
       },
       opensub},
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
      QMdiSubWindow *front = s.Front ? s.Front : added;
      EXPECT_EQ(W->MdiArea()->activeSubWindow(), front) << "the window is the active one";
      EXPECT_EQ(W->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), front)
          << "and in front";
      EXPECT_EQ(front->isMaximized(), maximized);
      EXPECT_TRUE(front->isAncestorOf(QApplication::focusWidget())) << "with the focus";
      EXPECT_EQ(W->DokTabBar()->currentIndex(), after.indexOf(front)) << "its tab current";
      if (!maximized) {
        // Among cascaded windows the new one takes a place of the cascade:
        // inside the area, caption buttons too, and most of it.
        const QRect area = W->MdiArea()->viewport()->rect();
        const QRect g = added->geometry();
        EXPECT_TRUE(area.contains(g)) << area.width() << "x" << area.height() << " " << g.x() << ","
                                      << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_GE(g.width(), area.width() * 2 / 3);
        EXPECT_GE(g.height(), area.height() * 2 / 3);
        // The place one step on from the last of the cascade, over no other
        // window's.
        QList<QPoint> places;
        for (QMdiSubWindow *w : before)
          places << w->geometry().topLeft();
        std::sort(places.begin(), places.end(),
                  [](QPoint a, QPoint b) { return a.x() + a.y() < b.x() + b.y(); });
        ASSERT_GE(places.size(), 2);
        EXPECT_EQ(g.topLeft(), places.last() + (places[1] - places[0]));
        for (const QPoint &p : places)
          EXPECT_NE(g.topLeft(), p);
      }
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

  // A window that held the focus gets it back where it was, in its
  // printout, not on its first control (the buyer search box, shown).
  ASSERT_TRUE(open->edtNabywca->isVisibleTo(open));
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.get()));
  W->MdiArea()->setActiveSubWindow(opensub);
  open->vrPreview1->setFocus();
  W->MdiArea()->setActiveSubWindow(fsub);
  f->vrPreview1->setFocus();
  W->BringToFront(open);
  EXPECT_EQ(QApplication::focusWidget(), open->vrPreview1);
}

// "Okno → Kaskada": every window, a maximized one too, keeps most of the
// area, each one step lower and to the right of the one before, inside the
// area; the active one stays active, in front.
TEST_F(DocPathTest, CascadedDocumentWindowsKeepAUsableSize)
{
  QList<TVrReportDokForm *> docs;
  for (int i = 0; i < 3; ++i) {
    docs << NewDocument(501);
    ASSERT_NE(docs.last(), nullptr);
  }
  auto sub = [](TVrReportDokForm *d) { return qobject_cast<QMdiSubWindow *>(d->parentWidget()); };
  sub(docs[1])->showMaximized();
  W->MdiArea()->setActiveSubWindow(sub(docs[1]));
  QCoreApplication::processEvents();

  Trigger("actWindowCascade1");
  QCoreApplication::processEvents();
  WindowShot("docpath-cascaded-windows");
  const QRect area = W->MdiArea()->viewport()->rect();
  EXPECT_EQ(W->MdiArea()->activeSubWindow(), sub(docs[1]));
  EXPECT_EQ(W->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), sub(docs[1]));
  // The active window is cascaded last, in front.
  const QList<TVrReportDokForm *> order = {docs[0], docs[2], docs[1]};
  QPoint prev(-1, -1);
  for (TVrReportDokForm *d : order) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    QMdiSubWindow *s = sub(d);
    const QRect g = s->geometry();
    EXPECT_FALSE(s->isMaximized());
    EXPECT_TRUE(area.contains(g)) << area.width() << "x" << area.height() << " " << g.x() << ","
                                  << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_GE(g.height(), area.height() / 2);
    EXPECT_GE(g.width(), area.width() / 2);
    EXPECT_GT(g.height(), 4 * d->tbrMain->height());
    EXPECT_GT(d->vrPreview1->height(), 2 * d->tbrMain->height()) << "the printout shows";
    EXPECT_GT(g.x(), prev.x());
    EXPECT_GT(g.y(), prev.y());
    prev = g.topLeft();
  }
}

// "Reset grids" on the main window's hidden panel forgets the columns a user
// sized in a table window: the grid opens at its default widths again.
TEST_F(DocPathTest, ResetGridsForgetsTheColumnsAUserSized)
{
  Db().SetBoolean("NewDbFirstRun", false); // saved layouts are restored
  auto vatWindow = [this](const std::function<void(QTableView *)> &Step) {
    ModalSeen = false;
    OnModal([Step](QWidget *m) {
      auto *grid = m->findChild<QTableView *>("grStawki");
      EXPECT_NE(grid, nullptr);
      if (grid)
        Step(grid);
      if (auto *d = qobject_cast<QDialog *>(m))
        d->reject();
    });
    Trigger("actTableVAT");
    EXPECT_TRUE(ModalSeen) << "the VAT rates window";
  };
  int defaults = 0, sized = 0, reopened = 0;
  vatWindow([&](QTableView *g) {
    defaults = g->columnWidth(3);
    kwtest::DragColumnEdge(g, 3, 77);
    sized = g->columnWidth(3);
  });
  ASSERT_EQ(sized, defaults + 77);
  const QString key = "TERVANE\\Kwotix3\\Grids2\\frmStawkigrStawki";
  EXPECT_TRUE(TRegistry().KeyExists(key)) << "the layout is saved";
  vatWindow([&](QTableView *g) { reopened = g->columnWidth(3); });
  EXPECT_EQ(reopened, sized) << "and restored";

  W->ToggleHiddenPanel();
  QPushButton *reset = W->HiddenPanelButton("Reset grids");
  ASSERT_NE(reset, nullptr);
  reset->click();
  EXPECT_FALSE(TRegistry().KeyExists(key));
  vatWindow([&](QTableView *g) { reopened = g->columnWidth(3); });
  EXPECT_EQ(reopened, defaults);
}

// A new database's first day: the columns a user sized are kept when the
// window closes; shown again that day and closed unchanged, it writes
// nothing over them, so the next start restores them.
TEST_F(DocPathTest, AGridSizedOnTheFirstDayKeepsItsColumnsAfterARestart)
{
  ASSERT_TRUE(Db().FindBoolean("NewDbFirstRun").value_or(false)) << "a new database";
  auto vatWindow = [this](const std::function<void(QTableView *)> &Step) {
    ModalSeen = false;
    OnModal([Step](QWidget *m) {
      auto *grid = m->findChild<QTableView *>("grStawki");
      EXPECT_NE(grid, nullptr);
      if (grid)
        Step(grid);
      if (auto *d = qobject_cast<QDialog *>(m))
        d->reject();
    });
    Trigger("actTableVAT");
    EXPECT_TRUE(ModalSeen) << "the VAT rates window";
  };
  int defaults = 0, sized = 0, restored = 0;
  vatWindow([&](QTableView *g) {
    defaults = g->columnWidth(3);
    kwtest::DragColumnEdge(g, 3, 77);
    sized = g->columnWidth(3);
  });
  ASSERT_EQ(sized, defaults + 77);
  vatWindow([](QTableView *) {}); // shown again that day, nothing changed

  // The next start: the database is no longer new.
  Db().SetBoolean("NewDbFirstRun", false);
  vatWindow([&](QTableView *g) {
    restored = g->columnWidth(3);
    kwtest::SaveScreenshot(g->window(), "docpath-vat-rates-first-day-layout");
  });
  EXPECT_EQ(restored, sized);
}

// The rates window writes each rate with the decimal separator of the złoty
// row of the currency table (","), on a new database's first day as after a
// restart; a machine whose own locale writes a point does not change it.
TEST_F(DocPathTest, TheRatesColumnIsWrittenAsTheZlotyRowSaysEveryDay)
{
  const auto rates = [this] {
    std::map<QString, QString> shown;
    ModalSeen = false;
    OnModal([&shown](QWidget *m) {
      auto *grid = m->findChild<QTableView *>("grStawki");
      ASSERT_NE(grid, nullptr);
      auto *d = qobject_cast<QStyledItemDelegate *>(grid->itemDelegate());
      ASSERT_NE(d, nullptr);
      for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QVariant v = grid->model()->index(row, 0).data();
        shown[QString::number(v.toDouble())] = d->displayText(v, grid->locale());
      }
      kwtest::SaveScreenshot(m, "docpath-vat-rates-separator");
      if (auto *dlg = qobject_cast<QDialog *>(m))
        dlg->reject();
    });
    Trigger("actTableVAT");
    EXPECT_TRUE(ModalSeen) << "the VAT rates window";
    return shown;
  };
  const std::map<QString, QString> want = {{"0.23", "0,23"}, {"0.05", "0,05"}, {"0", "0"},
                                           {"-0.3", "-0,3"}, {"-2.1", "-2,1"}, {"-4", "-4"}};
  const auto check = [&](const std::map<QString, QString> &shown) {
    for (const auto &[value, text] : want)
      EXPECT_EQ(shown.count(value) ? shown.at(value) : QString("<none>"), text)
          << value.toStdString();
  };
  ASSERT_TRUE(Db().FindBoolean("NewDbFirstRun").value_or(false)) << "a new database";
  {
    SCOPED_TRACE("the first day");
    check(rates());
  }
  // The next start, in a new process on a machine that writes a point.
  W->MdiArea()->closeAllSubWindows();
  Wiring.reset();
  W.reset();
  CurrentUser().Logout();
  FormatSettings().DecimalSeparator = u'.';
  W = std::make_unique<TfrmMain>();
  Wiring = WireMainWindow(*W);
  kwtest::ShowAndWaitForStartup(*W);
  ASSERT_FALSE(Db().FindBoolean("NewDbFirstRun").value_or(true));
  SCOPED_TRACE("after a restart");
  check(rates());
}

// A contractor group's template opened through the main window: the window,
// its frame and its tab keep the template's caption through every change.
TEST_F(DocPathTest, GroupTemplateKeepsItsCaptionThroughEveryChange)
{
  auto *f = dynamic_cast<TVrReportDokForm *>(W->CreateFrmDok(501, 7));
  ASSERT_NE(f, nullptr);
  auto *sub = qobject_cast<QMdiSubWindow *>(f->parentWidget());
  ASSERT_NE(sub, nullptr);
  const QString suffix = " - wzorzec dla grupy kontrahentów 7";
  auto shown = [&](const char *Step) {
    QCoreApplication::processEvents();
    SCOPED_TRACE(Step);
    EXPECT_TRUE(f->windowTitle().endsWith(suffix)) << f->windowTitle().toStdString();
    EXPECT_EQ(sub->windowTitle(), f->windowTitle());
    QTabBar *tabs = W->DokTabBar();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), f->windowTitle());
  };
  shown("opened");
  EXPECT_EQ(f->windowTitle(), f->Dok()->DokCaption() + suffix);
  AddLineFromCatalogue(*f, "BLAT", "2");
  ASSERT_EQ(f->Sales()->Towary().Count(), 1);
  shown("a line added");
  Refresh(*f);
  shown("refreshed");
  const QString file = QString::fromStdString((Tmp.path() / "wzorzec.kw3").string());
  f->SaveToFile(file);
  ASSERT_EQ(f->Dok()->FileName(), file);
  shown("saved to a file");
  WindowShot("docpath-group-template");
}

// With KSeF on, the main window's e-mail, print and export wait for the
// KSeF number while the document window's own actions do not: every key,
// before the invoice is sent and after, runs one action and Qt finds none
// ambiguous (Ctrl+W ran nothing here while the number was missing).
TEST_F(DocPathKsefTest, EveryKeyRunsOneActionBeforeAndAfterTheInvoiceIsSent)
{
  KW_IN_PRIVATE_KEYRING();
  Db().SetBoolean("ItfAutoCloseMadeDok", false);
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  FindBuyer(*f, "hurtownia ziel");
  AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
  Boxes.DefaultResult = mrNo;
  W->PrinterCountHook = [] { return 0; };
  W->UpdateActions();
  ASSERT_FALSE(W->Action("actFileMail")->isEnabled()) << "no e-mail without the KSeF number";
  PressEveryKey(*W, *f, true, {"Ctrl+Return", "Ctrl+Enter"});
  PressEveryKey(*W, *f, false);
  Boxes.DefaultResult = mrYes;
  ASSERT_FALSE(IssueAndSend(*f).isEmpty());
  Boxes.DefaultResult = mrNo;
  W->UpdateActions();
  ASSERT_TRUE(W->Action("actFileMail")->isEnabled());
  PressEveryKey(*W, *f, true);
  PressEveryKey(*W, *f, false);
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

// "Drukuj..." picks its dialog by the mark of the document's own issue date,
// as its printout does: a document of 2012 with the mark off before 2013
// prints without it, through the copies dialog; with the mark on before 2013
// and off after, through the original/copy choice.
TEST_F(DocPathTest, PrintChoosesItsDialogByTheDocumentsIssueDate)
{
  W->PrinterCountHook = [] { return 1; };
  TVrReportDokForm *f = NewDocument(501);
  ASSERT_NE(f, nullptr);
  f->Sales()->SetDataWyst(QDate(2012, 6, 1));
  for (const bool offBefore2013 : {true, false}) {
    SCOPED_TRACE(offBefore2013);
    f->Sales()->Stngs().SetBoolean("DokOrigCopyOff", offBefore2013);
    f->Sales()->Stngs().SetBoolean("DokOrigCopyOff2013", !offBefore2013);
    QString shown;
    ModalSeen = false;
    OnModal([&shown](QWidget *m) {
      shown = QString::fromLatin1(m->metaObject()->className());
      qobject_cast<QDialog *>(m)->reject();
    });
    Trigger("actFilePrint");
    EXPECT_TRUE(ModalSeen);
    EXPECT_EQ(shown, offBefore2013 ? "TfrmPrintSelect2" : "TfrmPrintSelect");
  }
}

} // namespace

// The certificate window copies a private key only into the folder of the
// settings' KSeF page, and sends the user there when it is not set: the
// folder typed on that page is the one the key lands in.
TEST_F(DocPathKsefTest, TheKeyFolderSetOnTheKsefSettingsPageTakesTheKey)
{
  KW_IN_PRIVATE_KEYRING();
  TKsefClient &k = Wiring->Ksef();
  const auto certs = Home.data() / "Tervane" / "govlink" / "certs";
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 365 -subj "
      "'/CN=Jan Kowalski uwierzytelnienie' -set_serial 0x0A1B2C -keyout '" +
      (certs / "u.key").string() + "' -out '" + (certs / "u.pem").string() + "' -nodes 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  k.TaskImportCert(QString::fromStdString((certs / "u.pem").string()),
                   QString::fromStdString((certs / "u.key").string()), QString(), false);
  ASSERT_TRUE(k.Parser().Response.Success) << k.Parser().Response.Error.toStdString();

  const auto folder = Tmp.path() / "klucze";
  std::filesystem::create_directories(folder);
  OnModal([&](QWidget *m) {
    auto *dlg = qobject_cast<TfrmSettings *>(m);
    ASSERT_NE(dlg, nullptr) << m->metaObject()->className();
    auto *edit = dlg->findChild<QLineEdit *>("KsefCertFolder");
    if (!edit) {
      ADD_FAILURE() << "no certificate folder on the KSeF page";
      dlg->btnCancel->click();
      return;
    }
    edit->setText(QString::fromStdString(folder.string()));
    dlg->btnOK->click();
  });
  Trigger("actFileSettings");
  ASSERT_TRUE(ModalSeen);

  TfrmKsefCertLogin certLogin(k, W.get(),
                              QString::fromStdString((Tmp.path() / "cert.dat").string()));
  certLogin.ChooseFile = [&](const QString &, const QString &) {
    return QString::fromStdString((certs / "u.key").string());
  };
  certLogin.show();
  ASSERT_EQ(certLogin.lsbCerts->count(), 1);
  certLogin.lsbCerts->setCurrentRow(0);
  Boxes.Shown.clear();
  certLogin.btnAddKey->click();
  QStringList texts;
  for (const auto &b : Boxes.Shown)
    texts << b.Msg;
  EXPECT_EQ(texts, QStringList{"Kopiowanie klucza do: " +
                               QString::fromStdString((folder / "662316.key").string())});
  EXPECT_EQ(kwtest::ReadFile(folder / "662316.key"), kwtest::ReadFile(certs / "u.key"));
  certLogin.hide();
}
