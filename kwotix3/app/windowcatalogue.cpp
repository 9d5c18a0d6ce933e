#include "app/windowcatalogue.h"

#include "core/columnbounds.h"
#include "core/ui/dateedit.h"
#include "core/ui/frmdbbackup.h"
#include "core/ui/frmdbconndef.h"
#include "core/ui/frmdbexplorer.h"
#include "core/ui/frmdbmanager.h"
#include "core/ui/frmdbmsettings.h"
#include "documents/doksprzedazy.h"
#include "documents/doktowarowy.h"
#include "docwindows/ui/frmdokprop.h"
#include "docwindows/ui/frmdokset.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/frmdoktowarcenacalc.h"
#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/frmexportdok.h"
#include "docwindows/ui/vrreportdokform.h"
#include "einvoice/ui/frmksefcertlogin.h"
#include "einvoice/ui/frmksefclient.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmstorage.h"
#include "masterdata/ui/frmstoragedok.h"
#include "masterdata/ui/frmstoragehistory.h"
#include "masterdata/ui/frmtowprop.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/ui/numberfield.h"
#include "masterdata/walutytable.h"
#include "platform/dbdataset.h"
#include "printing/ui/frmrepsprzedaz.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/frmsettingsbrowser.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

namespace {

QString GLastError;

void Fail(const QString &Why)
{
  if (GLastError.isEmpty())
    GLastError = Why;
}

QString Plain(QString Text)
{
  return Text.remove(QLatin1Char('&')).trimmed();
}

// The window of Class that Trigger brings up: a modal one is met inside its
// own loop (a window that was modal before Trigger is left alone, another
// one is reported and closed); a modeless one once Trigger is back.
// Whether w is a window of Class; the database windows carry no meta-object
// of their own, so they are told by their C++ type.
bool Is(QWidget *w, const char *Class)
{
  static const QMap<QString, std::function<bool(QWidget *)>> typed{
      {QStringLiteral("TfrmDBManager"),
       [](QWidget *w) { return dynamic_cast<TfrmDBManager *>(w); }},
      {QStringLiteral("TfrmDbExplorer"),
       [](QWidget *w) { return dynamic_cast<TfrmDbExplorer *>(w); }},
      {QStringLiteral("TfrmDBConnDef"),
       [](QWidget *w) { return dynamic_cast<TfrmDBConnDef *>(w); }},
      {QStringLiteral("TfrmDBMSettings"),
       [](QWidget *w) { return dynamic_cast<TfrmDBMSettings *>(w); }},
      {QStringLiteral("TfrmDbBackup"), [](QWidget *w) { return dynamic_cast<TfrmDbBackup *>(w); }},
  };
  if (!w)
    return false;
  const auto t = typed.find(QLatin1String(Class));
  return t != typed.end() ? (*t)(w) : w->inherits(Class);
}

bool RunOn(const char *Class, const std::function<void()> &Trigger,
           const std::function<void(QWidget &)> &Step)
{
  bool seen = false;
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto context = std::make_unique<QObject>();
  int tries = 0;
  std::function<void()> check;
  check = [&] {
    QWidget *m = QApplication::activeModalWidget();
    if (Is(m, Class)) {
      seen = true;
      QCoreApplication::processEvents(); // what the window queued at showing
      Step(*m);
      return;
    }
    if (m && m != before) {
      Fail(QStringLiteral("%1: an unexpected window %2 (%3) came up")
               .arg(QLatin1String(Class), QLatin1String(m->metaObject()->className()),
                    m->windowTitle()));
      EndWindow(*m, TWindowEnd::Cancel);
    }
    // A loop of the caller's own (a wait, a search) ran first: later again,
    // until the window stands open for a while without being met.
    if (++tries < 300) {
      QTimer::singleShot(tries < 20 ? 0 : 10, context.get(), check);
      return;
    }
    QStringList shown;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->isVisible())
        shown << QLatin1String(w->metaObject()->className());
    Fail(QStringLiteral("%1 was not met; shown: %2").arg(QLatin1String(Class), shown.join(u", ")));
    if (QWidget *w = QApplication::activeModalWidget())
      EndWindow(*w, TWindowEnd::Cancel);
    else
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d != before)
          d->reject();
  };
  QTimer::singleShot(0, context.get(), check);
  Trigger();
  context.reset();
  if (seen)
    return true;
  for (QWidget *w : QApplication::allWidgets())
    if (Is(w, Class) && w->isVisible() && w->isWindow()) {
      Step(*w);
      return true;
    }
  Fail(QStringLiteral("%1 did not come up").arg(QLatin1String(Class)));
  return false;
}

// A window visited once and ended as the visit says.
bool VisitOnce(const char *Class, const std::function<void()> &Trigger, const TWindowVisit &Visit)
{
  return RunOn(Class, Trigger, [&](QWidget &w) { EndWindow(w, Visit(w)); });
}

// For a window whose OK runs a job (a report, an export, a sending, a new
// record): visited, then closed without OK.
TWindowVisit ClosedWithout(const TWindowVisit &Visit)
{
  return [&Visit](QWidget &w) {
    Visit(w);
    return TWindowEnd::Cancel;
  };
}

// Ends a window whose OK bears a name of its own ("Eksportuj") as
// EndWindow ends one: Confirm presses Ok, and a window still open after it
// is closed unsaved and reported.
void EndWindowWith(QWidget &Window, TWindowEnd How, QAbstractButton *Ok)
{
  if (How != TWindowEnd::Confirm) {
    EndWindow(Window, How);
    return;
  }
  QPointer<QWidget> w = &Window;
  Ok->click();
  if (w && w->isVisible()) {
    Fail(
        QStringLiteral("%1 stayed open after OK").arg(QLatin1String(w->metaObject()->className())));
    EndWindow(*w, TWindowEnd::Cancel);
  }
}

bool OpenByName(const TWindowContext &c, const QString &Name, int Tag = 0)
{
  if (!c.Main)
    return false;
  c.Main->OpenWindow(Name, Name, Tag);
  return true;
}

// The rows a list window walks: how many, standing on one, and its edit.
struct TRows
{
  std::function<int(QWidget &)> Count;
  std::function<bool(QWidget &, int Row, qint64 OnlyId)> Select; // false: skip the row
  std::function<void(QWidget &)> Edit;
};

TRows DictRows(const QString &KeyField)
{
  return TRows{[](QWidget &w) {
                 TDbDataset *d = static_cast<TDictWindow &>(w).Dataset();
                 if (!d || !d->Active())
                   return 0;
                 d->FetchAll();
                 return d->RecordCount();
               },
               [KeyField](QWidget &w, int Row, qint64 OnlyId) {
                 auto &dw = static_cast<TDictWindow &>(w);
                 dw.Dataset()->MoveTo(Row);
                 if (OnlyId >= 0 && dw.Dataset()->Field(KeyField).toLongLong() != OnlyId)
                   return false;
                 dw.SelectCurrent();
                 // A row the window offers no editing for (a rate's marker) is left.
                 dw.UpdateActions();
                 return dw.actEdit->isEnabled();
               },
               [](QWidget &w) { static_cast<TDictWindow &>(w).actEdit->trigger(); }};
}

// A list window's entry: the list itself, closed after the visit.
TWindowEntry ListEntry(const char *Class, const QString &Edits, const QString &Opener, int Tag = 0)
{
  return TWindowEntry{QLatin1String(Class), Edits, QString(),
                      [Class, Opener, Tag](const TWindowContext &c, const TWindowVisit &Visit) {
                        return VisitOnce(
                            Class, [&] { OpenByName(c, Opener, Tag); }, Visit);
                      }};
}

// Inner's dialog on every row of an open list window (or the one row
// OnlyId names): whether it came up on one.
bool EachRow(QWidget &List, const TRows &Rows, const char *Inner, qint64 OnlyId,
             const TWindowVisit &Visit)
{
  bool any = false;
  const int n = Rows.Count(List);
  for (int r = 0; r < n; ++r) {
    if (!Rows.Select(List, r, OnlyId))
      continue;
    any |= VisitOnce(
        Inner, [&] { Rows.Edit(List); }, Visit);
  }
  if (!any)
    Fail(QStringLiteral("%1: no row of %2 opened it")
             .arg(QLatin1String(Inner), QLatin1String(List.metaObject()->className())));
  return any;
}

// A row's dialog: the list opened by its opener, every row (or the one of
// the context) edited in turn, the list closed afterwards.
TWindowEntry RowEntry(const char *Class, const QString &Edits, const char *ListClass,
                      const QString &Opener, TRows Rows, int Tag = 0)
{
  return TWindowEntry{QLatin1String(Class), Edits, QStringLiteral("row"),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        bool any = false;
                        const bool list = RunOn(
                            ListClass, [&] { OpenByName(c, Opener, Tag); },
                            [&](QWidget &l) {
                              any = EachRow(l, Rows, Class, c.RowId, Visit);
                              EndWindow(l, TWindowEnd::Cancel);
                            });
                        return list && any;
                      }};
}

// A dictionary's dialog for a new row, opened by the list's "Dodaj": its
// OK stores the row, so it is visited and closed without.
TWindowEntry NewRowEntry(const char *Class, const QString &Edits, const char *ListClass,
                         const QString &Opener)
{
  return TWindowEntry{QLatin1String(Class) + QStringLiteral(".New"),
                      Edits + QStringLiteral(" (a new row)"),
                      QString(),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        bool inner = false;
                        const bool list = RunOn(
                            ListClass, [&] { OpenByName(c, Opener); },
                            [&](QWidget &l) {
                              inner = VisitOnce(
                                  Class,
                                  [&] {
                                    if (auto *d = dynamic_cast<TDictWindow *>(&l)) {
                                      d->UpdateActions();
                                      d->actAdd->trigger();
                                    } else if (auto *w = qobject_cast<TfrmWaluty *>(&l)) {
                                      w->btnDodaj->click();
                                    }
                                  },
                                  ClosedWithout(Visit));
                              EndWindow(l, TWindowEnd::Cancel);
                            });
                        return list && inner;
                      },
                      {},
                      QStringLiteral("its OK adds the new row, which is its job")};
}

// The rows of a dataset shown in a dialog's grid, edited by an action.
TRows DatasetRows(std::function<TDbDataset *(QWidget &)> Dataset,
                  std::function<void(QWidget &)> Edit)
{
  return TRows{[Dataset](QWidget &w) {
                 TDbDataset *d = Dataset(w);
                 if (!d || !d->Active())
                   return 0;
                 d->FetchAll();
                 return d->RecordCount();
               },
               [Dataset](QWidget &w, int Row, qint64) {
                 Dataset(w)->MoveTo(Row);
                 return true;
               },
               std::move(Edit)};
}

TVrReportDokForm *DokForm(const TWindowContext &c)
{
  return qobject_cast<TVrReportDokForm *>(c.DokWindow);
}

// A document window brought to the front, as a user clicks on it first.
void Activate(TCustomFrmDok *w)
{
  if (!w)
    return;
  if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
    if (auto *area = sub->mdiArea())
      area->setActiveSubWindow(sub);
}

void Activate(const TWindowContext &c)
{
  Activate(c.DokWindow);
}

// The document window an entry needs: the one numbered by hand, the one of
// a kind family, or the context's document window.
TCustomFrmDok *NeededWindow(const TWindowContext &c, const QString &Needs)
{
  if (Needs == u"hand")
    return c.HandWindow;
  if (Needs.startsWith(u"kind "))
    return c.KindWindows.value(Needs.mid(5));
  return c.DokWindow;
}

// A dialog of a document that an action of its window opens (Needs: the
// window, by NeededWindow); Name: the catalogue's name where it is not the
// class's.
TWindowEntry DokEntry(const char *Class, const QString &Edits, QAction *TVrReportDokForm::*Action,
                      const QString &Needs = QStringLiteral("dokument"), const QString &Name = {})
{
  return TWindowEntry{Name.isEmpty() ? QString(QLatin1String(Class)) : Name, Edits, Needs,
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        auto *f = qobject_cast<TVrReportDokForm *>(NeededWindow(c, Needs));
                        if (!f)
                          return false;
                        Activate(f);
                        return VisitOnce(
                            Class, [&] { (f->*Action)->trigger(); }, Visit);
                      }};
}

// A window whose OK starts a job that cannot run in a test or acts only on
// what the user types: visited, then closed without OK, for the reason Why.
TWindowEntry ChoiceEntry(const char *Class, const QString &Edits, const QString &Opener,
                         const QString &Why, int Tag = 0)
{
  return TWindowEntry{QLatin1String(Class),
                      Edits,
                      QString(),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        return VisitOnce(
                            Class, [&] { OpenByName(c, Opener, Tag); }, ClosedWithout(Visit));
                      },
                      {},
                      Why};
}

// A dialog of the header dialog, opened by one of its buttons.
TWindowEntry DokSetEntry(const QString &Name, const char *Class, const QString &Edits,
                         std::function<QAbstractButton *(TfrmDokSet &)> Button,
                         const QString &Needs = QStringLiteral("dokument"))
{
  return TWindowEntry{Name, Edits, Needs, [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        auto *f = qobject_cast<TVrReportDokForm *>(NeededWindow(c, Needs));
                        if (!f)
                          return false;
                        Activate(f);
                        bool inner = false;
                        const bool outer = RunOn(
                            "TfrmDokSet", [&] { f->actOgolne->trigger(); },
                            [&](QWidget &d) {
                              auto &set = static_cast<TfrmDokSet &>(d);
                              inner = VisitOnce(
                                  Class, [&] { Button(set)->click(); }, Visit);
                              EndWindow(d, TWindowEnd::Confirm);
                            });
                        return outer && inner;
                      }};
}

// A dialog of the goods dialog on a page of its own: every row of that
// page in every goods row.
TWindowEntry TowPropEntry(const char *Class, const QString &Edits, bool Prices)
{
  return TWindowEntry{
      QLatin1String(Class), Edits, QStringLiteral("row"),
      [=](const TWindowContext &c, const TWindowVisit &Visit) {
        bool any = false;
        const TRows page = DatasetRows(
            [Prices](QWidget &w) {
              auto &p = static_cast<TfrmTowProp &>(w);
              p.Pages->setCurrentWidget(Prices ? p.tsCeny : p.tsTlumaczenia);
              return Prices ? p.Ceny() : p.Nazwy();
            },
            [](QWidget &w) { static_cast<TfrmTowProp &>(w).actCenaEdit->trigger(); });
        const TRows goods = DictRows(QStringLiteral("towar_id"));
        const bool list = RunOn(
            "TfrmTowary", [&] { OpenByName(c, QStringLiteral("TfrmTowary")); },
            [&](QWidget &l) {
              const int n = goods.Count(l);
              for (int r = 0; r < n; ++r) {
                if (!goods.Select(l, r, c.RowId))
                  continue;
                RunOn(
                    "TfrmTowProp", [&] { goods.Edit(l); },
                    [&](QWidget &p) {
                      // Goods without a row on the page open nothing.
                      const int rows = page.Count(p);
                      for (int i = 0; i < rows; ++i) {
                        page.Select(p, i, -1);
                        any |= VisitOnce(
                            Class, [&] { page.Edit(p); }, Visit);
                      }
                      EndWindow(p, TWindowEnd::Confirm);
                    });
              }
              EndWindow(l, TWindowEnd::Cancel);
            });
        if (list && !any)
          Fail(QStringLiteral("%1: no goods row has one").arg(QLatin1String(Class)));
        return list && any;
      }};
}

TfrmKsefClient *Console(const TWindowContext &c)
{
  return c.Main ? c.Main->findChild<TfrmKsefClient *>() : nullptr;
}

// The lines list of a document window, each of its lines made current in
// turn and Step run on it, the list ended with OK: whether Step met what it
// looks for on a line.
bool ForEachLine(TVrReportDokForm *f, const std::function<bool(TfrmDokTowary &)> &Step)
{
  if (!f)
    return false;
  Activate(f);
  bool any = false;
  const bool list = RunOn(
      "TfrmDokTowary", [&] { f->actTowary->trigger(); },
      [&](QWidget &l) {
        auto &t = static_cast<TfrmDokTowary &>(l);
        const int n = t.lvTowary->topLevelItemCount();
        for (int r = 0; r < n; ++r) {
          t.RefreshData(r);
          any |= Step(t);
        }
        EndWindow(l, TWindowEnd::Confirm);
      });
  return list && any;
}

// The editor of every line of the lines list of the context's document
// window (Needs "nota": the note's window).
TWindowEntry LinesEntry(const char *Class, const QString &Edits, const QString &Needs)
{
  return TWindowEntry{
      QLatin1String(Class), Edits, Needs, [=](const TWindowContext &c, const TWindowVisit &Visit) {
        const bool any = ForEachLine(
            qobject_cast<TVrReportDokForm *>(Needs == u"nota" ? c.NotaWindow : c.DokWindow),
            [&](TfrmDokTowary &t) {
              return VisitOnce(
                  Class, [&] { t.actEdit->trigger(); }, Visit);
            });
        if (!any)
          Fail(QStringLiteral("%1: no line of the document opened it").arg(QLatin1String(Class)));
        return any;
      }};
}

// The line's price converter, on every line converted from a foreign
// price: it shows the line's stored conversion, and its OK writes it back.
TWindowEntry CenaCalcEntry()
{
  return TWindowEntry{
      QStringLiteral("TfrmDokTowarCenaCalc"), QStringLiteral("document line (its conversion)"),
      QStringLiteral("dokument"), [](const TWindowContext &c, const TWindowVisit &Visit) {
        // The line's editor, then its converter; the editor
        // ends with OK.
        const bool any = ForEachLine(DokForm(c), [&](TfrmDokTowary &t) {
          bool converted = false;
          RunOn(
              "TfrmDokTowar", [&] { t.actEdit->trigger(); },
              [&](QWidget &w) {
                auto &e = static_cast<TfrmDokTowar &>(w);
                if (!e.PrevWaluta.isEmpty())
                  converted = VisitOnce(
                      "TfrmDokTowarCenaCalc", [&] { e.btnCalc->click(); }, Visit);
                EndWindow(w, TWindowEnd::Confirm);
              });
          return converted;
        });
        if (!any)
          Fail(QStringLiteral("TfrmDokTowarCenaCalc: no line of the document is converted"));
        return any;
      }};
}

// A new line of the document ("Dodaj"), on the remembered unit and rate:
// confirmed, it is given a name and a price (a line without is refused) and its
// OK adds it (and remembers the unit and the rate); the line is then taken
// away again, so only what OK remembers stays.
TWindowEntry NewLineEntry()
{
  return TWindowEntry{QStringLiteral("TfrmDokTowar.Dodaj"),
                      QStringLiteral("document line (a new one)"), QStringLiteral("dokument"),
                      [](const TWindowContext &c, const TWindowVisit &Visit) {
                        auto *f = qobject_cast<TVrReportDokForm *>(c.DokWindow);
                        if (!f)
                          return false;
                        Activate(f);
                        bool inner = false;
                        const bool list = RunOn(
                            "TfrmDokTowary", [&] { f->actTowary->trigger(); },
                            [&](QWidget &l) {
                              auto &t = static_cast<TfrmDokTowary &>(l);
                              const int lines = t.lvTowary->topLevelItemCount();
                              inner = RunOn(
                                  "TfrmDokTowar", [&] { t.actAdd->trigger(); },
                                  [&](QWidget &w) {
                                    const TWindowEnd end = Visit(w);
                                    if (end == TWindowEnd::Confirm) {
                                      auto &line = static_cast<TfrmDokTowar &>(w);
                                      line.mmoNazwa1->setPlainText(QStringLiteral("Nowa pozycja"));
                                      line.edtNetto->setText(QStringLiteral("1"));
                                    }
                                    EndWindow(w, end);
                                  });
                              // The line added goes again: the document is left as it was.
                              if (t.lvTowary->topLevelItemCount() > lines)
                                if (auto *s = f->Sales()) {
                                  s->Towary().Delete(s->Towary().Count() - 1);
                                  f->RefreshReport();
                                }
                              EndWindow(l, TWindowEnd::Confirm);
                            });
                        return list && inner;
                      }};
}

// The goods' dialog reached from a line's editor: its "Przeglądaj" opens
// the goods list, whose rows are edited in turn; the list is left without a
// choice and the editor cancelled.
TWindowEntry TowPropFromLineEntry()
{
  return TWindowEntry{
      QStringLiteral("TfrmTowProp.DokTowar"), QStringLiteral("towar (from a document line)"),
      QStringLiteral("dokument"), [](const TWindowContext &c, const TWindowVisit &Visit) {
        bool any = false;
        bool first = true;
        const bool lines = ForEachLine(DokForm(c), [&](TfrmDokTowary &t) {
          if (!std::exchange(first, false))
            return false;
          RunOn(
              "TfrmDokTowar", [&] { t.actEdit->trigger(); },
              [&](QWidget &w) {
                RunOn(
                    "TfrmTowary", [&] { static_cast<TfrmDokTowar &>(w).actBrowse->trigger(); },
                    [&](QWidget &l) {
                      any = EachRow(l, DictRows(QStringLiteral("towar_id")), "TfrmTowProp", c.RowId,
                                    Visit);
                      EndWindow(l, TWindowEnd::Cancel);
                    });
                EndWindow(w, TWindowEnd::Cancel);
              });
          return any;
        });
        return lines && any;
      }};
}

// The contractor's dialog reached from the header dialog: its "Pobierz"
// opens the contractors' list, whose rows are edited in turn; the list is
// left without a choice.
TWindowEntry KontrPropFromDokSetEntry()
{
  return TWindowEntry{QStringLiteral("TfrmKontrProp.DokSet"),
                      QStringLiteral("kontrahent (from a document)"), QStringLiteral("dokument"),
                      [](const TWindowContext &c, const TWindowVisit &Visit) {
                        TVrReportDokForm *f = DokForm(c);
                        if (!f)
                          return false;
                        Activate(f);
                        bool any = false;
                        const bool header = RunOn(
                            "TfrmDokSet", [&] { f->actOgolne->trigger(); },
                            [&](QWidget &d) {
                              RunOn(
                                  "TfrmKontrahenci",
                                  [&] { static_cast<TfrmDokSet &>(d).actPobierzKontr->trigger(); },
                                  [&](QWidget &l) {
                                    any = EachRow(l, DictRows(QStringLiteral("kontr_id")),
                                                  "TfrmKontrProp", c.RowId, Visit);
                                    EndWindow(l, TWindowEnd::Cancel);
                                  });
                              EndWindow(d, TWindowEnd::Confirm);
                            });
                        return header && any;
                      }};
}

// A line of a new warehouse document taken back into the line editor
// ("Zmień..."): the first contractor taken, the first goods of the
// catalogue taken as a line at the edges of the line's fields, saved, then
// taken back. Confirmed, the editor
// saves it again ("Zapisz") and "Gotowe" stores the document, its printout
// closed.
TWindowEntry StorageLineEntry()
{
  return TWindowEntry{
      QStringLiteral("TfrmStorageDok.Zmien"),
      QStringLiteral("storedoc, stordoc_item, storeprod (a line taken back)"),
      QString(),
      [](const TWindowContext &c, const TWindowVisit &Visit) {
        return RunOn(
            "TfrmStorageDok", [&] { OpenByName(c, QStringLiteral("TfrmStorageDok"), 1); },
            [&](QWidget &w) {
              auto &d = static_cast<TfrmStorageDok &>(w);
              // The first row of a dictionary chosen in its window.
              auto first = [](QWidget &l) {
                auto &g = static_cast<TDictWindow &>(l);
                g.Dataset()->First();
                g.SelectCurrent();
                g.UpdateActions();
                g.actSelect->trigger();
              };
              RunOn(
                  "TfrmKontrahenci", [&] { d.actPobierzKontr->trigger(); }, first);
              RunOn(
                  "TfrmTowary", [&] { d.actPobierzTowar->trigger(); }, first);
              // Its place and serial number at their columns' length, a
              // quantity of four decimals, a use-by date.
              auto atLength = [](const char *Column) {
                const int n = ColumnLength(QStringLiteral("storeprod"), QLatin1String(Column));
                return QString(qMax(n, 2) - 1, u'ż') + QString::fromUtf8("\U0001F600");
              };
              d.edtIlosc->setText(StoredNumberFieldText(1.3333));
              d.edtPolozenie->setText(atLength("place"));
              d.edtNumerSer->setText(atLength("serialnum"));
              d.cbxDataWazn->setChecked(true);
              d.dtpDataWazn->setEnabled(true);
              d.dtpDataWazn->setDate(QDate(2026, 9, 6));
              d.actTowSave->trigger();
              if (d.Dok->Towary().Count() != 1) {
                Fail(QStringLiteral("TfrmStorageDok.Zmien: the first goods were not taken as a "
                                    "line"));
                EndWindow(w, TWindowEnd::Cancel);
                return;
              }
              d.ClearEditor();
              d.lbTowary->setCurrentRow(0);
              d.actTowSelect->trigger();
              if (Visit(w) != TWindowEnd::Confirm) {
                d.Dok->SetModified(false);
                EndWindow(w, TWindowEnd::Cancel);
                return;
              }
              d.actTowSave->trigger();
              RunOn(
                  "TfrmStorageDokPrev", [&] { EndWindowWith(w, TWindowEnd::Confirm, d.btnOk); },
                  [](QWidget &p) { EndWindow(p, TWindowEnd::Cancel); });
            });
      },
      // "Gotowe" stores the document, its lines and their stock and the
      // contractor's address as of the document, and counts its number.
      {QStringLiteral("storedoc."), QStringLiteral("stordoc_item."), QStringLiteral("storeprod."),
       QStringLiteral("kontr_adr."), QStringLiteral("storedocnum.")}};
}

// The stored documents' rows of the documents table.
TRows DokRows()
{
  return TRows{[](QWidget &w) {
                 TDbDataset &d = static_cast<TfrmDokumenty2 &>(w).qDokumenty;
                 if (!d.Active())
                   return 0;
                 d.FetchAll();
                 return d.RecordCount();
               },
               [](QWidget &w, int Row, qint64 OnlyId) {
                 auto &l = static_cast<TfrmDokumenty2 &>(w);
                 l.MoveTo(Row);
                 l.UpdateActions();
                 return OnlyId < 0 ||
                        l.qDokumenty.Field(QStringLiteral("dok_id")).toLongLong() == OnlyId;
               },
               {}};
}

// A dialog of a stored document, opened from the documents table by one of
// its actions on every row; Why: why it is closed without OK.
TWindowEntry DokRowEntry(const char *Class, const QString &Edits, QAction *TfrmDokumenty2::*Action,
                         const QString &Why = {})
{
  const bool Choice = !Why.isEmpty();
  return TWindowEntry{QLatin1String(Class),
                      Edits,
                      QStringLiteral("row"),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        bool any = false;
                        const bool list = RunOn(
                            "TfrmDokumenty2",
                            [&] { OpenByName(c, QStringLiteral("TfrmDokumenty2")); },
                            [&](QWidget &l) {
                              TRows rows = DokRows();
                              rows.Edit = [Action](QWidget &w) {
                                (static_cast<TfrmDokumenty2 &>(w).*Action)->trigger();
                              };
                              const TWindowVisit visit = Choice ? ClosedWithout(Visit) : Visit;
                              any = EachRow(l, rows, Class, c.RowId, visit);
                              EndWindow(l, TWindowEnd::Cancel);
                            });
                        return list && any;
                      },
                      {},
                      Why};
}

// A dialog that a window opened by its opener shows through one of its
// actions; Why: why it is closed without OK.
TWindowEntry InnerEntry(const char *Class, const QString &Edits, const char *OuterClass,
                        const QString &Opener, std::function<void(QWidget &)> Trigger,
                        const QString &Why = {})
{
  const bool Choice = !Why.isEmpty();
  return TWindowEntry{QLatin1String(Class),
                      Edits,
                      QString(),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        bool inner = false;
                        const bool outer = RunOn(
                            OuterClass, [&] { OpenByName(c, Opener); },
                            [&](QWidget &o) {
                              inner = RunOn(
                                  Class, [&] { Trigger(o); },
                                  [&](QWidget &w) {
                                    const TWindowEnd end = Visit(w);
                                    EndWindow(w, Choice ? TWindowEnd::Cancel : end);
                                  });
                              EndWindow(o, TWindowEnd::Cancel);
                            });
                        return outer && inner;
                      },
                      {},
                      Why};
}

// The settings inspector, as its opener makes it once the user is an
// administrator.
bool WithInspector(const TWindowContext &c, const std::function<void(TfrmInspect &)> &Step)
{
  if (!c.Main)
    return false;
  auto *w = new TfrmInspect(c.Main);
  w->show();
  QCoreApplication::processEvents();
  Step(*w);
  w->close();
  delete w;
  return true;
}

QList<TWindowEntry> MakeCatalogue()
{
  QList<TWindowEntry> e;
  // The settings.
  e << ListEntry("TfrmSettings", QStringLiteral("settings"), QStringLiteral("TfrmSettings"));
  e << ListEntry("TfrmSettWizard", QStringLiteral("settings"), QStringLiteral("TfrmSettWizard"));
  // The skin chooser, a plain input box of the main window's action.
  e << TWindowEntry{
      QStringLiteral("QInputDialog.Skin"), QStringLiteral("settings SelectedSkinIndex"), QString(),
      [](const TWindowContext &c, const TWindowVisit &Visit) {
        QAction *a = c.Main ? c.Main->Action(QStringLiteral("actChangeSkin")) : nullptr;
        if (!a) {
          Fail(QStringLiteral("QInputDialog.Skin: the main window has no actChangeSkin"));
          return false;
        }
        return VisitOnce(
            "QInputDialog", [&] { a->trigger(); }, Visit);
      }};

  // The dictionaries and the dialog of each row.
  e << ListEntry("TfrmStawki", QStringLiteral("vat"), QStringLiteral("TfrmStawki"));
  e << RowEntry("TfrmStawProp", QStringLiteral("vat"), "TfrmStawki", QStringLiteral("TfrmStawki"),
                DictRows(QStringLiteral("vat_id")));
  e << NewRowEntry("TfrmStawProp", QStringLiteral("vat"), "TfrmStawki",
                   QStringLiteral("TfrmStawki"));
  e << ListEntry("TfrmJMiar", QStringLiteral("jm, jml"), QStringLiteral("TfrmJMiar"));
  e << ListEntry("TfrmFormyPlatn", QStringLiteral("formaplatn, formatplatnl"),
                 QStringLiteral("TfrmFormyPlatn"));
  e << ListEntry("TfrmBanki", QStringLiteral("bank"), QStringLiteral("TfrmBanki"));
  e << RowEntry("TfrmBankProp", QStringLiteral("bank"), "TfrmBanki", QStringLiteral("TfrmBanki"),
                DictRows(QStringLiteral("bank_id")));
  e << NewRowEntry("TfrmBankProp", QStringLiteral("bank"), "TfrmBanki",
                   QStringLiteral("TfrmBanki"));
  e << ListEntry("TfrmNumery", QStringLiteral("numer"), QStringLiteral("TfrmNumery"));
  e << RowEntry("TfrmNumProp", QStringLiteral("numer"), "TfrmNumery", QStringLiteral("TfrmNumery"),
                DictRows(QStringLiteral("numer_id")));
  e << NewRowEntry("TfrmNumProp", QStringLiteral("numer"), "TfrmNumery",
                   QStringLiteral("TfrmNumery"));
  e << ListEntry("TfrmUwagi", QStringLiteral("uwaga"), QStringLiteral("TfrmUwagi"));
  e << RowEntry("TfrmUwagiProp", QStringLiteral("uwaga"), "TfrmUwagi", QStringLiteral("TfrmUwagi"),
                DictRows(QStringLiteral("uwaga_id")));
  e << NewRowEntry("TfrmUwagiProp", QStringLiteral("uwaga"), "TfrmUwagi",
                   QStringLiteral("TfrmUwagi"));
  e << ListEntry("TfrmKontrahenci", QStringLiteral("kontrahent"),
                 QStringLiteral("TfrmKontrahenci"));
  e << RowEntry("TfrmKontrProp", QStringLiteral("kontrahent"), "TfrmKontrahenci",
                QStringLiteral("TfrmKontrahenci"), DictRows(QStringLiteral("kontr_id")));
  e << NewRowEntry("TfrmKontrProp", QStringLiteral("kontrahent"), "TfrmKontrahenci",
                   QStringLiteral("TfrmKontrahenci"));
  e << ListEntry("TfrmGrupy", QStringLiteral("grupa, kontr_gr"), QStringLiteral("TfrmGrupy"));
  e << RowEntry("TfrmGrupaProp", QStringLiteral("grupa, kontr_gr"), "TfrmGrupy",
                QStringLiteral("TfrmGrupy"), DictRows(QStringLiteral("grupa_id")));
  e << NewRowEntry("TfrmGrupaProp", QStringLiteral("grupa, kontr_gr"), "TfrmGrupy",
                   QStringLiteral("TfrmGrupy"));
  e << ListEntry("TfrmTowary", QStringLiteral("towar, tow_cena, tow_nazwa, towgrupa"),
                 QStringLiteral("TfrmTowary"));
  e << RowEntry("TfrmTowProp", QStringLiteral("towar, tow_cena, tow_nazwa"), "TfrmTowary",
                QStringLiteral("TfrmTowary"), DictRows(QStringLiteral("towar_id")));
  e << NewRowEntry("TfrmTowProp", QStringLiteral("towar, tow_cena, tow_nazwa"), "TfrmTowary",
                   QStringLiteral("TfrmTowary"));
  e << ListEntry("TfrmWaluty", QStringLiteral("waluta"), QStringLiteral("TfrmWaluty"));
  e << RowEntry("TfrmWalProp", QStringLiteral("waluta"), "TfrmWaluty", QStringLiteral("TfrmWaluty"),
                TRows{[](QWidget &w) {
                        TWalutyTable *t = static_cast<TfrmWaluty &>(w).Table();
                        return t ? int(t->Rows().size()) : 0;
                      },
                      [](QWidget &w, int Row, qint64) {
                        static_cast<TfrmWaluty &>(w).Table()->SetCurrent(Row);
                        return true;
                      },
                      [](QWidget &w) { static_cast<TfrmWaluty &>(w).btnEdytuj->click(); }});
  e << NewRowEntry("TfrmWalProp", QStringLiteral("waluta"), "TfrmWaluty",
                   QStringLiteral("TfrmWaluty"));

  // The warehouse.
  e << ListEntry("TfrmStorage", QStringLiteral("storage, storeprod"),
                 QStringLiteral("TfrmStorage"));
  e << ListEntry("TfrmStorageHistory", QStringLiteral("storedoc, stordoc_item"),
                 QStringLiteral("TfrmStorageHistory"));

  // The documents.
  e << ListEntry("TfrmDokumenty2", QStringLiteral("dokument"), QStringLiteral("TfrmDokumenty2"));
  e << TWindowEntry{QStringLiteral("TVrReportDokForm"), QStringLiteral("document"),
                    QStringLiteral("dokument"),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      TVrReportDokForm *f = DokForm(c);
                      if (!f)
                        return false;
                      Activate(c);
                      // The window stays open: it is the context's.
                      Visit(*f);
                      return true;
                    }};
  e << DokEntry("TfrmDokSet", QStringLiteral("document header"), &TVrReportDokForm::actOgolne);
  // The header dialog on the document of each kind family.
  for (const QString &family : KindFamilies())
    e << DokEntry("TfrmDokSet", QStringLiteral("document header (%1)").arg(family),
                  &TVrReportDokForm::actOgolne, QStringLiteral("kind ") + family,
                  QStringLiteral("TfrmDokSet.") + family);
  e << DokEntry("TfrmDokSettings", QStringLiteral("document settings"),
                &TVrReportDokForm::actDokSettings);
  e << DokEntry("TfrmDokTowary", QStringLiteral("document lines"), &TVrReportDokForm::actTowary);
  // The line editor on every line of the lines list; a note's positions
  // have their own.
  e << LinesEntry("TfrmDokTowar", QStringLiteral("document line"), QStringLiteral("dokument"));
  e << LinesEntry("TfrmDokPoz", QStringLiteral("accounting note position"), QStringLiteral("nota"));
  e << DokSetEntry(QStringLiteral("TfrmDokNumer"), "TfrmDokNumer",
                   QStringLiteral("document number"), [](TfrmDokSet &d) { return d.btnNumerEdit; });
  for (const QString &family : KindFamilies())
    e << DokSetEntry(
        QStringLiteral("TfrmDokNumer.") + family, "TfrmDokNumer",
        QStringLiteral("document number (%1)").arg(family),
        [](TfrmDokSet &d) { return d.btnNumerEdit; }, QStringLiteral("kind ") + family);
  e << DokSetEntry(QStringLiteral("TfrmKurs.DokSet"), "TfrmKurs",
                   QStringLiteral("document exchange rate"),
                   [](TfrmDokSet &d) { return d.btnEdytujKurs; });
  // A document numbered by hand: the same button asks for the number in a
  // plain input box.
  e << DokSetEntry(
      QStringLiteral("QInputDialog.DokNumer"), "QInputDialog",
      QStringLiteral("document number (by hand)"), [](TfrmDokSet &d) { return d.btnNumerEdit; },
      QStringLiteral("hand"));
  e << NewLineEntry();
  e << CenaCalcEntry();
  e << TowPropFromLineEntry();
  e << KontrPropFromDokSetEntry();
  // A document in a foreign currency opened from a file asks for its rate.
  e << TWindowEntry{QStringLiteral("TfrmKurs"), QStringLiteral("document exchange rate"),
                    QStringLiteral("file"), [](const TWindowContext &c, const TWindowVisit &Visit) {
                      return VisitOnce(
                          "TfrmKurs", [&] { c.Main->CreateFrmDok(c.DokFile); }, Visit);
                    }};
  e << ListEntry("TfrmNewDok", QStringLiteral("settings NewDok*"), QStringLiteral("TfrmNewDok"));

  // The goods' prices and names.
  e << TowPropEntry("TfrmTowCena", QStringLiteral("tow_cena"), true);
  e << TowPropEntry("TfrmTowNazwa", QStringLiteral("tow_nazwa"), false);

  // The warehouse's documents: a new one (OK stores it), the stored ones'
  // printouts, the receipt of goods.
  e << ChoiceEntry("TfrmStorageDok", QStringLiteral("storedoc, stordoc_item (a new one)"),
                   QStringLiteral("TfrmStorageDok"),
                   QStringLiteral("its OK stores the lines added: a document with a line is "
                                  "TfrmStorageDok.Zmien"),
                   1);
  e << TWindowEntry{QStringLiteral("TfrmStorageDokPrev"), QStringLiteral("storedoc, stordoc_item"),
                    QStringLiteral("row"), [](const TWindowContext &c, const TWindowVisit &Visit) {
                      bool any = false;
                      const bool list = RunOn(
                          "TfrmStorageHistory",
                          [&] { OpenByName(c, QStringLiteral("TfrmStorageHistory")); },
                          [&](QWidget &l) {
                            auto &h = static_cast<TfrmStorageHistory &>(l);
                            any = EachRow(l,
                                          DatasetRows([&h](QWidget &) { return &h.Docs(); },
                                                      [&h](QWidget &) { h.actOpen->trigger(); }),
                                          "TfrmStorageDokPrev", -1, Visit);
                            EndWindow(l, TWindowEnd::Cancel);
                          });
                      return list && any;
                    }};
  e << StorageLineEntry();
  e << ListEntry("TfrmPrzyjTow", QStringLiteral("a receipt being prepared"),
                 QStringLiteral("TfrmPrzyjTow"));

  // Reports, exports, imports and the sending of a document. The report,
  // the imports and the transfer have no OK: their jobs are buttons of their
  // own, and closing ends them.
  e << ListEntry("TfrmReport", QStringLiteral("dokument, kontrahent (shown)"),
                 QStringLiteral("TfrmReport.Niezaplacone"));
  // "Pokaż raport" shows the report, which is then closed.
  e << TWindowEntry{
      QStringLiteral("TfrmRepSprzedaz"), QStringLiteral("dokument (a report's choices)"), QString(),
      [](const TWindowContext &c, const TWindowVisit &Visit) {
        return RunOn(
            "TfrmRepSprzedaz", [&] { OpenByName(c, QStringLiteral("TfrmRepSprzedaz")); },
            [&](QWidget &w) {
              const TWindowEnd end = Visit(w);
              if (end != TWindowEnd::Confirm) {
                EndWindow(w, end);
                return;
              }
              RunOn(
                  "TfrmReport",
                  [&] { EndWindowWith(w, end, static_cast<TfrmRepSprzedaz &>(w).btnOK); },
                  [](QWidget &r) { EndWindow(r, TWindowEnd::Confirm); });
            });
      }};
  e << ChoiceEntry("TfrmExportDokSheet", QStringLiteral("dokument (an export's choices)"),
                   QStringLiteral("ExportDocuments"),
                   QStringLiteral("its OK stores no choice (they stay for the run) and goes on "
                                  "to ask for the file the export writes"));
  e << ListEntry("TfrmImport", QStringLiteral("kontrahent, towar (an import)"),
                 QStringLiteral("TfrmImport"));
  e << ListEntry("TfrmDbTransfer", QStringLiteral("every table (a transfer)"),
                 QStringLiteral("TfrmDbTransfer"));
  e << ListEntry("TfrmImportDok", QStringLiteral("dokument (an import)"),
                 QStringLiteral("TfrmImportDok"));
  e << TWindowEntry{QStringLiteral("TfrmSendMail"),
                    QStringLiteral("settings Mail* (a sending)"),
                    QStringLiteral("dokument"),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      Activate(c);
                      return VisitOnce(
                          "TfrmSendMail", [&] { OpenByName(c, QStringLiteral("TfrmSendMail")); },
                          ClosedWithout(Visit));
                    },
                    {},
                    QStringLiteral("its OK sends the document by mail before it remembers the "
                                   "choices: no mail is sent from the walk")};

  // The databases: the manager's own buttons open and close them, and
  // closing ends it; the explorer has no OK.
  e << ListEntry("TfrmDBManager", QStringLiteral("connection definitions"),
                 QStringLiteral("TfrmDbManager"));
  e << ListEntry("TfrmDbExplorer", QStringLiteral("every table (shown)"),
                 QStringLiteral("TfrmDbExplorer"));

  // KSeF: the console, the invoices it downloaded, the certificates.
  e << ListEntry("TfrmKsefClient", QStringLiteral("settings Ksef*"),
                 QStringLiteral("TfrmKsefClient"));
  e << TWindowEntry{QStringLiteral("TfrmKsefInvoices"), QStringLiteral("ksef_invoices"), QString(),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      TfrmKsefClient *k = Console(c);
                      if (!k || !k->ShowInvoices)
                        return false;
                      return VisitOnce(
                          "TfrmKsefInvoices", [&] { k->ShowInvoices(QStringLiteral("Subject1")); },
                          Visit);
                    }};
  e << TWindowEntry{QStringLiteral("TfrmKsefCertLogin"), QStringLiteral("govlink's certificates"),
                    QString(), [](const TWindowContext &c, const TWindowVisit &Visit) {
                      TfrmKsefClient *k = Console(c);
                      if (!k || !k->ChooseCertificate)
                        return false;
                      QString tp;
                      // Its OK is "Użyj wybranego certyfikatu".
                      return RunOn(
                          "TfrmKsefCertLogin", [&] { k->ChooseCertificate(tp); },
                          [&](QWidget &w) {
                            EndWindowWith(w, Visit(w),
                                          static_cast<TfrmKsefCertLogin &>(w).bsSkinButton1);
                          });
                    }};
  // The stored documents.
  e << DokRowEntry("TfrmDokProp", QStringLiteral("dokument, payment"),
                   &TfrmDokumenty2::actProperties);
  // A new payment of a stored document (OK records it).
  e << TWindowEntry{
      QStringLiteral("TfrmPaymentProp"),
      QStringLiteral("payment (a new one)"),
      QStringLiteral("row"),
      [](const TWindowContext &c, const TWindowVisit &Visit) {
        bool any = false;
        const bool list = RunOn(
            "TfrmDokumenty2", [&] { OpenByName(c, QStringLiteral("TfrmDokumenty2")); },
            [&](QWidget &l) {
              TRows rows = DokRows();
              rows.Edit = [](QWidget &w) {
                static_cast<TfrmDokumenty2 &>(w).actProperties->trigger();
              };
              bool payment = false;
              const bool prop = EachRow(l, rows, "TfrmDokProp", c.RowId, [&](QWidget &p) {
                payment |= VisitOnce(
                    "TfrmPaymentProp", [&] { static_cast<TfrmDokProp &>(p).btnAdd->click(); },
                    ClosedWithout(Visit));
                return TWindowEnd::Confirm;
              });
              any = prop && payment;
              EndWindow(l, TWindowEnd::Cancel);
            });
        return list && any;
      },
      {},
      QStringLiteral("its OK records the payment of the amount typed, and refuses an empty "
                     "amount")};
  e << DokRowEntry("TfrmKsefRefEdit", QStringLiteral("dokument, dokblob (KSeF numbers)"),
                   &TfrmDokumenty2::actEditKsefRef);
  e << DokRowEntry("TfrmSynMemo", QStringLiteral("dokblob (the stored text)"),
                   &TfrmDokumenty2::actEditXml);
  e << DokRowEntry("TfrmKZBV_VDZI_XML_Export", QStringLiteral("dokument (an export's values)"),
                   &TfrmDokumenty2::actExportKZBV_VDZI_XML,
                   QStringLiteral("its OK writes the export's file and stores no choice"));
  // Shown once "Gotowe" has stored a document: opened by storing, only
  // where the context allows it (after every other window).
  e << TWindowEntry{QStringLiteral("TfrmMakeOut"),
                    QStringLiteral("dokument (just stored)"),
                    QStringLiteral("issuing"),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      TVrReportDokForm *f = DokForm(c);
                      if (!f)
                        return false;
                      Activate(c);
                      return VisitOnce(
                          "TfrmMakeOut", [&] { f->actMakeOut->trigger(); }, Visit);
                    },
                    // "Gotowe" stores the document and its body, numbers it,
                    // records its payment and stock and adds its goods and
                    // its payment form's account to the dictionaries.
                    {QStringLiteral("dokument."), QStringLiteral("dokblob."),
                     QStringLiteral("numer."), QStringLiteral("body "), QStringLiteral("dokmag."),
                     QStringLiteral("payment."), QStringLiteral("towar."),
                     QStringLiteral("tow_cena."), QStringLiteral("tow_nazwa."),
                     QStringLiteral("formaplatn."),
                     QStringLiteral("registry Software\\TERVANE\\Kwotix3\\Settings:LastNumerId")}};
  e << InnerEntry("TfrmStorageProp", QStringLiteral("storage"), "TfrmStorage",
                  QStringLiteral("TfrmStorage"),
                  [](QWidget &w) { static_cast<TfrmStorage &>(w).actStorageEdit->trigger(); });

  // The database manager's dialogs.
  e << InnerEntry(
      "TfrmDBConnDef", QStringLiteral("connection definitions (OK tests and reopens)"),
      "TfrmDBManager", QStringLiteral("TfrmDbManager"),
      [](QWidget &w) { dynamic_cast<TfrmDBManager &>(w).actEdit->trigger(); },
      QStringLiteral("its OK tests the connection and reopens the database the walk compares"));
  e << InnerEntry("TfrmDBMSettings", QStringLiteral("settings RegMain (the manager's)"),
                  "TfrmDBManager", QStringLiteral("TfrmDbManager"),
                  [](QWidget &w) { dynamic_cast<TfrmDBManager &>(w).actSettings->trigger(); });
  e << InnerEntry(
      "TfrmDbBackup", QStringLiteral("backup files (OK restores one)"), "TfrmDBManager",
      QStringLiteral("TfrmDbManager"),
      [](QWidget &w) { dynamic_cast<TfrmDBManager &>(w).actBackupRestore->trigger(); },
      QStringLiteral("its OK restores a backup over the database the walk compares"));

  // The export of a stored document as a file, by the main window's
  // "Eksport do PDF": OK writes the file and remembers the choices for the
  // next one.
  e << TWindowEntry{
      QStringLiteral("TfrmExportDok"),
      QStringLiteral("settings DefaultExport*"),
      QStringLiteral("kind Korekta"),
      [](const TWindowContext &c, const TWindowVisit &Visit) {
        QAction *a = c.Main ? c.Main->Action(QStringLiteral("actExportPdf")) : nullptr;
        TCustomFrmDok *stored = c.KindWindows.value(QStringLiteral("Korekta"));
        if (!a || !stored)
          return false;
        Activate(stored);
        // Its OK is "Eksportuj".
        return RunOn(
            "TfrmExportDok", [&] { a->trigger(); },
            [&](QWidget &w) { EndWindowWith(w, Visit(w), static_cast<TfrmExportDok &>(w).btnOK); });
      },
      // The file goes where the dialog proposes: the folder
      // it remembers, or the documents folder.
      {QStringLiteral("settings.value [DefaultExportPdfPath]"),
       QStringLiteral("setting DbMain:DefaultExportPdfPath")}};

  // The settings inspector and its editor of one value, on every value.
  e << TWindowEntry{QStringLiteral("TfrmInspect"), QStringLiteral("settings"), QString(),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      return WithInspector(c, [&](TfrmInspect &w) { Visit(w); });
                    }};
  e << TWindowEntry{QStringLiteral("TfrmInspectEditor"), QStringLiteral("settings (one value)"),
                    QString(), [](const TWindowContext &c, const TWindowVisit &Visit) {
                      bool any = false;
                      const bool inspector = WithInspector(c, [&](TfrmInspect &w) {
                        for (int page = 0; page < 3; ++page)
                          for (int row = 0; w.Grid[page] && row < w.Grid[page]->rowCount(); ++row) {
                            w.Select(page, row);
                            any |= VisitOnce(
                                "TfrmInspectEditor", [&] { w.EditSelected(); }, Visit);
                          }
                      });
                      return inspector && any;
                    }};
  // Each opening starts without the last one's error.
  for (TWindowEntry &w : e)
    w.Open = [Open = std::move(w.Open)](const TWindowContext &c, const TWindowVisit &Visit) {
      GLastError.clear();
      return Open(c, Visit);
    };
  return e;
}

} // namespace

const QStringList &KindFamilies()
{
  static const QStringList f{QStringLiteral("Korekta"), QStringLiteral("Zaliczkowa"),
                             QStringLiteral("Rozliczeniowa"), QStringLiteral("WZ")};
  return f;
}

const QList<TWindowEntry> &WindowCatalogue()
{
  static const QList<TWindowEntry> c = MakeCatalogue();
  return c;
}

const TWindowEntry *FindCatalogueWindow(const QString &Name)
{
  for (const TWindowEntry &e : WindowCatalogue())
    if (e.Name == Name)
      return &e;
  return nullptr;
}

const QMap<QString, QString> &WindowsWithoutStoredData()
{
  static const QMap<QString, QString> m{
      {QStringLiteral("TDictWindow"), QStringLiteral("the base of the dictionary windows")},
      {QStringLiteral("TfrmSelfGrowingDict"), QStringLiteral("the base of two dictionary windows")},
      {QStringLiteral("TCustomFrmDok"), QStringLiteral("the base of the document window")},
      {QStringLiteral("TUwagiGroup"), QStringLiteral("a part of the document header dialog")},
      {QStringLiteral("TGradientPanel"), QStringLiteral("a part of a window")},
      {QStringLiteral("TTypedEdit"), QStringLiteral("the base of the date and the time field")},
      {QStringLiteral("TDateEdit"), QStringLiteral("the date field, a part of a window")},
      {QStringLiteral("TTimeEdit"), QStringLiteral("the time field, a part of a window")},
      {QStringLiteral("TDecimalsBox"), QStringLiteral("a number field of the settings dialog")},
      {QStringLiteral("THtmlDisplay"), QStringLiteral("the page of the help window")},
      {QStringLiteral("TLinkLabel"), QStringLiteral("a link, a part of a window")},
      {QStringLiteral("TSynEdit"), QStringLiteral("the text editor of the stored text's window")},
      {QStringLiteral("TTowGroupTree"), QStringLiteral("the tree of groups of the goods list")},
      {QStringLiteral("TBaloonWindow"), QStringLiteral("a hint bubble")},
      {QStringLiteral("TLineNumberArea"), QStringLiteral("a part of the text editor")},
      {QStringLiteral("TvrPrevBox"), QStringLiteral("a part of the print preview")},
      {QStringLiteral("TvrPreview"), QStringLiteral("a part of the print preview")},
      {QStringLiteral("TWaitBox"), QStringLiteral("a wait message")},
      {QStringLiteral("TfrmProgress"), QStringLiteral("a progress window")},
      {QStringLiteral("TfrmAboutBox"), QStringLiteral("the program's version and libraries")},
      {QStringLiteral("TfrmHtmlViewer"), QStringLiteral("the help")},
      {QStringLiteral("TfrmInstallMariaDb"), QStringLiteral("installs the server")},
      {QStringLiteral("TfrmMain"), QStringLiteral("the main window, the context of the others")},
      {QStringLiteral("TfrmReportPrint"),
       QStringLiteral("the pages of one printing of a prepared report; stores nothing")},
      {QStringLiteral("TfrmPrintSelect"),
       QStringLiteral("the copies and marks of one printing; stores nothing")},
      {QStringLiteral("TfrmPrintSelect2"),
       QStringLiteral("the copies of one printing; stores nothing")},
      {QStringLiteral("TfrmGrupaPrintSel"),
       QStringLiteral("one printing's choice for many documents; stores nothing")},
      {QStringLiteral("TfrmKsefPZLogin"),
       QStringLiteral("a signing's countdown and the signed file it hands back")},
      {QStringLiteral("TfrmTableColumns"),
       QStringLiteral("which columns a grid shows: the grid's layout, not its data")},
  };
  return m;
}

void EndWindow(QWidget &Window, TWindowEnd How)
{
  QPointer<QWidget> w = &Window;
  if (How == TWindowEnd::Confirm) {
    // The window's own OK, not one of a dialog it owns (an input box).
    QAbstractButton *ok = nullptr;
    for (auto *box : Window.findChildren<QDialogButtonBox *>())
      if (!ok && box->window() == &Window)
        ok = box->button(QDialogButtonBox::Ok);
    if (!ok)
      for (auto *b : Window.findChildren<QPushButton *>()) {
        const QString t = Plain(b->text());
        if (b->window() == &Window && b->isVisible() && (t == u"OK" || t == u"Zapisz")) {
          ok = b;
          break;
        }
      }
    if (ok) {
      ok->click();
    } else {
      Window.close();
    }
  } else if (auto *d = qobject_cast<QDialog *>(&Window)) {
    d->reject();
  } else {
    Window.close();
  }
  // A refusal (a message the test answered) leaves it open: closed unsaved.
  if (w && w->isVisible() && How == TWindowEnd::Confirm) {
    Fail(
        QStringLiteral("%1 stayed open after OK").arg(QLatin1String(w->metaObject()->className())));
    if (auto *d = qobject_cast<QDialog *>(w.data()))
      d->reject();
    else
      w->close();
  }
}

QString LastWindowError()
{
  return GLastError;
}
