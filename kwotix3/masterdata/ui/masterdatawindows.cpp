/*
 * Makes the master data windows on first use and ties them to the main window and the document
 * editors. RegisterMasterDataWindows must run first: it sets MainWindow, without which the window
 * functions give null, and registers handlers that fetch their window only when called. Several
 * windows serve both for maintenance and as choosers, so their options are set again before they
 * are shown. Editors reach the choosers through hooks such as ChooseKontrahent.
 */
#include "masterdata/ui/masterdatawindows.h"

#include "documents/doktowarowy.h"
#include "masterdata/formyplatn.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmgrupy.h"
#include "masterdata/ui/frmjmiar.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmnumery.h"
#include "masterdata/ui/frmprzyjtow.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmstorage.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "masterdata/ui/frmtowary.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/storageops.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QPointer>

namespace {

// The window of a class, made on first use (again when the data module came
// after it).
template <class W> W *Window(QPointer<W> &w, TfrmMain &Main)
{
  if (w && !w->Dataset()) {
    delete w;
    w = nullptr;
  }
  if (!w)
    w = new W(&Main);
  return w;
}

// Shown for maintenance: choosing is hidden meanwhile.
int Maintain(TDictWindow *w)
{
  // The same window also serves as a chooser, so the action is made visible again once
  // ShowDictWindow returns.
  w->actSelect->setVisible(false);
  const int r = ShowDictWindow(w);
  w->actSelect->setVisible(true);
  return r;
}

// Weak pointers: each turns null when its window is destroyed, so the next call makes a new window
// instead of using a dead one.
QPointer<TfrmMain> MainWindow;
QPointer<TfrmTowary> Towary;
QPointer<TfrmBanki> Banki;
QPointer<TfrmUwagi> Uwagi;
QPointer<TfrmNumery> Numery;
QPointer<TfrmStorage> Storage;

} // namespace

TfrmTowary *TowaryWindow()
{
  if (!MainWindow)
    return nullptr;
  if (Towary && !Towary->HasTables()) {
    delete Towary; // made before the data module
    Towary = nullptr;
  }
  return Window(Towary, *MainWindow);
}

TfrmStorage *StorageWindow()
{
  if (!MainWindow)
    return nullptr;
  if (Storage && !Storage->HasTables()) {
    delete Storage; // made before the data module
    Storage = nullptr;
  }
  if (!Storage) {
    Storage = new TfrmStorage(MainWindow);
    TfrmMain *m = MainWindow;
    // Set only on a new window. It triggers the main window's own action, and does nothing when
    // that action is not found.
    Storage->OpenBilans = [m] {
      if (QAction *a = m->Action(QStringLiteral("actStorageDokBO")))
        a->trigger();
    };
  }
  return Storage;
}

TfrmBanki *BankiWindow()
{
  return MainWindow ? Window(Banki, *MainWindow) : nullptr;
}

TfrmUwagi *UwagiWindow()
{
  return MainWindow ? Window(Uwagi, *MainWindow) : nullptr;
}

TfrmNumery *NumeryWindow()
{
  return MainWindow ? Window(Numery, *MainWindow) : nullptr;
}

TfrmKontrahenci *KontrahenciWindow()
{
  static QPointer<TfrmKontrahenci> w;
  if (!MainWindow)
    return nullptr;
  // Tested before Window runs, because Window replaces a missing window or one without a dataset
  // and the difference would then be lost. Only a new window needs the two hooks.
  const bool made = !w || !w->Dataset();
  TfrmKontrahenci *k = Window(w, *MainWindow);
  if (made) {
    TfrmMain *m = MainWindow;
    // Tag: the contractor's id.
    k->ShowDocs = [m](qint64 id) {
      return m->OpenWindow(QStringLiteral("TfrmDokumenty2.KontrID"), QStringLiteral("Dokumenty"),
                           int(id));
    };
    k->ShowReport = [m](qint64 id) {
      m->OpenWindow(QStringLiteral("TfrmRepSprzedaz.KontrahentID"),
                    QStringLiteral("Raport sprzedaży"), int(id));
    };
  }
  return k;
}

void RegisterMasterDataWindows(TfrmMain &Main)
{
  static QPointer<TfrmStawki> stawki;
  static QPointer<TfrmJMiar> jm;
  static QPointer<TfrmFormyPlatn> formy;
  static QPointer<TfrmGrupy> grupy;
  static QPointer<TfrmPrzyjTow> przyjTow;
  TfrmMain *m = &Main;
  InstallPaymentFormsProvider();
  MainWindow = m;
  Main.RegisterWindow(QStringLiteral("TfrmStawki"),
                      [m](int) { return ShowDictWindow(Window(stawki, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmJMiar"),
                      [m](int) { return ShowDictWindow(Window(jm, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmFormyPlatn"),
                      [m](int) { return ShowDictWindow(Window(formy, *m)); });
  Main.RegisterWindow(QStringLiteral("TfrmBanki"), [](int) { return Maintain(BankiWindow()); });
  Main.RegisterWindow(QStringLiteral("TfrmNumery"),
                      [](int) { return ShowDictWindow(NumeryWindow()); });
  Main.RegisterWindow(QStringLiteral("TfrmUwagi"), [](int Tag) {
    TfrmUwagi *w = UwagiWindow();
    // Set on every opening, as one window serves all the kinds.
    w->Typ = Tag;
    return Maintain(w);
  });
  // A document chosen in the documents table (result mrYes) is the
  // documents table's to open.
  Main.RegisterWindow(QStringLiteral("TfrmKontrahenci"),
                      [](int) { return Maintain(KontrahenciWindow()); });
  Main.RegisterWindow(QStringLiteral("TfrmGrupy"), [m](int) {
    if (grupy && !grupy->Dataset()) {
      delete grupy;
      grupy = nullptr;
    }
    if (!grupy) {
      grupy = new TfrmGrupy(m, KontrahenciWindow());
      // Tag of the new-document dialog: the group's id.
      grupy->ShowNewDok = [m](qint64 id) {
        return m->OpenWindow(QStringLiteral("TfrmNewDok"), QStringLiteral("Nowy dokument"),
                             int(id)) == mrOk;
      };
      grupy->CreateDok = [m] {
        if (QAction *a = m->Action(QStringLiteral("actFileNewQuick")))
          a->trigger();
      };
    }
    // Passed again on every opening, because KontrahenciWindow may have deleted the earlier window
    // and made another in its place.
    grupy->Prop()->SetKontrahenci(KontrahenciWindow());
    return ShowDictWindow(grupy);
  });
  // The catalogue with TryGetCena off, set each time because the window is shared and another user
  // of it may have changed that. Captured by copy below, since this local ends with the
  // registration.
  auto goods = [] {
    TfrmTowary *w = TowaryWindow();
    w->TryGetCena = false;
    return w;
  };
  Main.RegisterWindow(QStringLiteral("TfrmTowary"), [goods](int) { return Maintain(goods()); });
  Main.CheckStorageExists = [m] {
    return CheckStorageExists(m, [m] {
      if (QAction *a = m->Action(QStringLiteral("actStorageDokBO")))
        a->trigger();
    });
  };
  // Tag: the warehouse document type.
  Main.RegisterWindow(QStringLiteral("TfrmStorageDok"),
                      [m](int Tag) { return StorDokCreateModal(m, Tag); });
  TfrmStorageDok::ChooseFromCatalogue() = [goods](QWidget *, qint64 Start) -> qint64 {
    // SelectedTowId works both ways: Start goes in before the window is shown, and the chosen id
    // is read after OK. Any other result gives -1.
    TfrmTowary *w = goods();
    w->SelectedTowId = Start;
    return ShowDictWindow(w) == mrOk ? w->SelectedTowId : -1;
  };
  Main.RegisterWindow(QStringLiteral("TfrmStorage"), [](int) {
    TfrmStorage *w = StorageWindow();
    w->TryGetCena = false;
    return Maintain(w);
  });
  Main.RegisterWindow(QStringLiteral("TfrmStorageHistory"), [m](int) {
    static QPointer<TfrmStorageHistory> h;
    if (!h)
      h = new TfrmStorageHistory(m);
    // Set each time, as the window is kept between openings. The QDialog result is turned into
    // mrOk or mrCancel, the codes the other handlers use.
    h->StorHistMode = shAll;
    return h->exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  });
  TfrmStorageDok::ChooseFromStorage() = [](QWidget *) -> qint64 {
    TfrmStorage *w = StorageWindow();
    if (!w)
      return -1;
    w->TryGetCena = false;
    return ShowDictWindow(w) == mrOk ? w->SelectedTowId : -1;
  };
  TfrmStorageDok::ChooseKontrahent() = [](QWidget *, qint64 Start) {
    // Tells only whether OK was pressed; the caller reads the contractor from the window's current
    // row. Start is just the row to begin on, and with 0 the row is not moved here.
    TfrmKontrahenci *w = KontrahenciWindow();
    if (!w)
      return false;
    if (Start > 0 && w->Dataset() && w->Dataset()->Active())
      w->Dataset()->Locate(QStringLiteral("kontr_id"), Start);
    return ShowDictWindow(w) == mrOk;
  };
  // Not modal: documents may be issued while the receipt is prepared.
  Main.RegisterWindow(QStringLiteral("TfrmPrzyjTow"), [m, goods](int) {
    if (!przyjTow) {
      przyjTow = new TfrmPrzyjTow(m);
      przyjTow->ChooseTowar = [goods]() -> qint64 {
        TfrmTowary *w = goods();
        return ShowDictWindow(w) == mrOk ? w->SelectedTowId : -1;
      };
    }
    // show returns at once, so the handler gives mrNone and not a choice. raise and activateWindow
    // bring forward a window that was already open behind others.
    przyjTow->show();
    przyjTow->raise();
    przyjTow->activateWindow();
    return int(mrNone);
  });
  // A price chosen for a document line must suit the active document's currency.
  TfrmTowProp::ActiveDokCurrency() = [pm = QPointer<TfrmMain>(m)]() -> std::optional<TDokCurrency> {
    // The hook is held by the class and can outlive the main window, hence the weak pointer pm.
    // With no active document, or one that is not a TDokTowarowy, there is no currency to match
    // and the answer is nullopt.
    TCustomFrmDok *w = pm ? pm->ActiveFrmDok() : nullptr;
    const auto *d = w ? dynamic_cast<const TDokTowarowy *>(w->Dok()) : nullptr;
    if (!d)
      return std::nullopt;
    return TDokCurrency{d->Waluta(), d->Kurs()};
  };
}
