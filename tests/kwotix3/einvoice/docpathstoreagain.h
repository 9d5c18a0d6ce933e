#pragma once

// The steps of storing an issued document again from its window, while
// another user stored or deleted it since the window read it.
#include "docpathfixture.h"

#include "docwindows/doklistfilter.h"
#include "docwindows/ui/frmdoksettings.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "support/queuedsteps.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

namespace docpath {

inline const QString KOtherLine = QStringLiteral("Zmiana drugiego użytkownika");
inline const QString KOwnInfo = QStringLiteral("Kapitał zakładowy 50 000 zł");

// What another user's program does with the stored document.
inline void OtherUserRenames(TDbConnection &C, int Id)
{
  TDokStore other(C, AppDataModule());
  auto *d = dynamic_cast<TDokSprzedazy *>(other.OpenDokToMemory(Id));
  ASSERT_NE(d, nullptr);
  d->Towary()[0]->SetNazwa(1, KOtherLine);
  other.UpdateDok(other.DokLoader);
}

// The stored document's first line and seller's remarks ("" when gone).
inline QString Stored(TDbConnection &C, int Id)
{
  if (C.ExecSQLScalar("select count(*) from dokument where dok_id = :i", {{"i", Id}}).toInt() == 0)
    return {};
  TDokStore s(C, AppDataModule());
  auto *d = dynamic_cast<TDokSprzedazy *>(s.OpenDokToMemory(Id));
  return d ? d->Towary()[0]->GetNazwa(1) + " | " + d->Sprzedawca().InfoText() : QString();
}

// The steps of the tests below, over the path with KSeF off or on.
template <class Base> class StoreAgainSteps : public Base
{
protected:
  using Base::Conn;
  using Base::Db;
  using Base::ModalSeen;
  using Base::OnModal;
  using Base::W;
  // A new invoice with one line, issued by "Gotowe"; the saved dialog runs
  // Saved (closed after it); the window stays open.
  // Before runs on the new document just before "Gotowe".
  TVrReportDokForm *Issued(int DokTyp, const std::function<void(TfrmMakeOut &)> &Saved = {},
                           const std::function<void(TDokSprzedazy &)> &Before = {})
  {
    Db().SetBoolean("ItfAutoCloseMadeDok", false);
    TVrReportDokForm *f = this->NewDocument(DokTyp);
    if (!f)
      return nullptr;
    this->FindBuyer(*f, "hurtownia ziel");
    Base::AddLine(*f, "BLAT", "Blat dębowy", 1, "100.00", "0.23");
    f->Sales()->Nabywca().SetCountryCode("PL");
    f->Sales()->SetFormaPl(1, "przelew");
    if (Before)
      Before(*f->Sales());
    Base::Refresh(*f);
    OnModal([Saved](QWidget *m) {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(m)) {
        dlg->Wait = [](int) {};
        if (Saved)
          Saved(*dlg);
        dlg->btnClose->click();
      }
    });
    f->actMakeOut->trigger();
    EXPECT_TRUE(f->Dok()->Wystawiony());
    return f;
  }
  // The saved dialog, once storing shows it, closed; Saved tells it showed.
  static void CloseSavedDialog(kwtest::QueuedSteps &Steps, bool &Saved)
  {
    Steps.Queue([&Saved] {
      if (auto *dlg = qobject_cast<TfrmMakeOut *>(QApplication::activeModalWidget())) {
        Saved = true;
        dlg->btnClose->click();
      }
    });
  }
  // "Gotowe" with the boxes answered in turn; true when it stored (the saved
  // dialog showed).
  bool Gotowe(TVrReportDokForm *F, const QList<int> &Answers)
  {
    this->Boxes.Shown.clear();
    for (int a : Answers)
      this->Boxes.Push(a);
    bool saved = false;
    kwtest::QueuedSteps whenStored;
    CloseSavedDialog(whenStored, saved);
    F->actMakeOut->trigger();
    QCoreApplication::processEvents();
    whenStored.Cancel();
    return saved;
  }
  // "Ustawienia dokumentu": the seller's remarks changed, OK.
  void ChangeSellerInfo(TVrReportDokForm &F)
  {
    ModalSeen = false;
    OnModal([](QWidget *m) {
      auto *dlg = qobject_cast<TfrmDokSettings *>(m);
      if (!dlg) {
        m->close();
        return;
      }
      dlg->mmoSellerInfo->setPlainText(KOwnInfo);
      dlg->btnOK->click();
    });
    F.actDokSettings->trigger();
    EXPECT_TRUE(ModalSeen) << "Ustawienia dokumentu";
  }
  // The issued document closed and opened again from the documents table.
  TVrReportDokForm *Reopened(TVrReportDokForm *F)
  {
    const int id = F->Dok()->ID();
    qobject_cast<QMdiSubWindow *>(F->parentWidget())->close();
    QCoreApplication::processEvents();
    return Opened(id);
  }
  // A stored document opened from the documents table.
  TVrReportDokForm *Opened(int id)
  {
    Db().SetInteger("DefDokDaysIndex", TDokListFilter::pAll);
    OnModal([id](QWidget *m) {
      auto *t = qobject_cast<TfrmDokumenty2 *>(m);
      ASSERT_NE(t, nullptr);
      ASSERT_TRUE(t->qDokumenty.Locate("dok_id", id));
      t->Grid->selectRow(t->qDokumenty.RecNo());
      t->actOpen->trigger();
    });
    this->Trigger("actTableDokumenty2");
    auto *g = dynamic_cast<TVrReportDokForm *>(W->ActiveFrmDok());
    EXPECT_TRUE(g && g->Dok()->ID() == id);
    return g;
  }
  bool IsOpen(TVrReportDokForm *F)
  {
    QCoreApplication::processEvents();
    for (QWidget *w : W->DocumentWindows())
      if (w == F)
        return true;
    return false;
  }
};

} // namespace docpath
