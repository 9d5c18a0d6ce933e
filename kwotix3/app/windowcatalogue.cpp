#include "app/windowcatalogue.h"

#include "docwindows/ui/frmdoktowary.h"
#include "docwindows/ui/frmdokumenty2.h"
#include "docwindows/ui/vrreportdokform.h"
#include "masterdata/ui/dictwindow.h"
#include "masterdata/ui/frmwaluty.h"
#include "masterdata/walutytable.h"
#include "platform/dbdataset.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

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
    if (m && m->inherits(Class)) {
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
    // A loop of the caller's own (a wait, a search) ran first: later again.
    if (++tries < 200)
      QTimer::singleShot(0, context.get(), check);
  };
  QTimer::singleShot(0, context.get(), check);
  Trigger();
  context.reset();
  if (seen)
    return true;
  for (QWidget *w : QApplication::allWidgets())
    if (w->inherits(Class) && w->isVisible() && w->isWindow()) {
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
                 return true;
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
                              const int n = Rows.Count(l);
                              for (int r = 0; r < n; ++r) {
                                if (!Rows.Select(l, r, c.RowId))
                                  continue;
                                any |= VisitOnce(
                                    Class, [&] { Rows.Edit(l); }, Visit);
                              }
                              EndWindow(l, TWindowEnd::Cancel);
                            });
                        if (list && !any)
                          Fail(QStringLiteral("%1: no row of %2 opened it")
                                   .arg(QLatin1String(Class), QLatin1String(ListClass)));
                        return list && any;
                      }};
}

TVrReportDokForm *DokForm(const TWindowContext &c)
{
  return qobject_cast<TVrReportDokForm *>(c.DokWindow);
}

// The document window brought to the front, as a user clicks on it first.
void Activate(const TWindowContext &c)
{
  if (!c.DokWindow)
    return;
  if (auto *sub = qobject_cast<QMdiSubWindow *>(c.DokWindow->parentWidget()))
    if (auto *area = sub->mdiArea())
      area->setActiveSubWindow(sub);
}

// A dialog of the document that an action of its window opens.
TWindowEntry DokEntry(const char *Class, const QString &Edits, QAction *TVrReportDokForm::*Action)
{
  return TWindowEntry{QLatin1String(Class), Edits, QStringLiteral("dokument"),
                      [=](const TWindowContext &c, const TWindowVisit &Visit) {
                        TVrReportDokForm *f = DokForm(c);
                        if (!f)
                          return false;
                        Activate(c);
                        return VisitOnce(
                            Class, [&] { (f->*Action)->trigger(); }, Visit);
                      }};
}

QList<TWindowEntry> MakeCatalogue()
{
  QList<TWindowEntry> e;
  // The settings.
  e << ListEntry("TfrmSettings", QStringLiteral("settings"), QStringLiteral("TfrmSettings"));
  e << ListEntry("TfrmSettWizard", QStringLiteral("settings"), QStringLiteral("TfrmSettWizard"));

  // The dictionaries and the dialog of each row.
  e << ListEntry("TfrmStawki", QStringLiteral("vat"), QStringLiteral("TfrmStawki"));
  e << RowEntry("TfrmStawProp", QStringLiteral("vat"), "TfrmStawki", QStringLiteral("TfrmStawki"),
                DictRows(QStringLiteral("vat_id")));
  e << ListEntry("TfrmJMiar", QStringLiteral("jm, jml"), QStringLiteral("TfrmJMiar"));
  e << ListEntry("TfrmFormyPlatn", QStringLiteral("formaplatn, formatplatnl"),
                 QStringLiteral("TfrmFormyPlatn"));
  e << ListEntry("TfrmBanki", QStringLiteral("bank"), QStringLiteral("TfrmBanki"));
  e << RowEntry("TfrmBankProp", QStringLiteral("bank"), "TfrmBanki", QStringLiteral("TfrmBanki"),
                DictRows(QStringLiteral("bank_id")));
  e << ListEntry("TfrmNumery", QStringLiteral("numer"), QStringLiteral("TfrmNumery"));
  e << RowEntry("TfrmNumProp", QStringLiteral("numer"), "TfrmNumery", QStringLiteral("TfrmNumery"),
                DictRows(QStringLiteral("numer_id")));
  e << ListEntry("TfrmUwagi", QStringLiteral("uwaga"), QStringLiteral("TfrmUwagi"));
  e << RowEntry("TfrmUwagiProp", QStringLiteral("uwaga"), "TfrmUwagi", QStringLiteral("TfrmUwagi"),
                DictRows(QStringLiteral("uwaga_id")));
  e << ListEntry("TfrmKontrahenci", QStringLiteral("kontrahent"),
                 QStringLiteral("TfrmKontrahenci"));
  e << RowEntry("TfrmKontrProp", QStringLiteral("kontrahent"), "TfrmKontrahenci",
                QStringLiteral("TfrmKontrahenci"), DictRows(QStringLiteral("kontr_id")));
  e << ListEntry("TfrmGrupy", QStringLiteral("grupa, kontr_gr"), QStringLiteral("TfrmGrupy"));
  e << RowEntry("TfrmGrupaProp", QStringLiteral("grupa, kontr_gr"), "TfrmGrupy",
                QStringLiteral("TfrmGrupy"), DictRows(QStringLiteral("grupa_id")));
  e << ListEntry("TfrmTowary", QStringLiteral("towar, tow_cena, tow_nazwa, towgrupa"),
                 QStringLiteral("TfrmTowary"));
  e << RowEntry("TfrmTowProp", QStringLiteral("towar, tow_cena, tow_nazwa"), "TfrmTowary",
                QStringLiteral("TfrmTowary"), DictRows(QStringLiteral("towar_id")));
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
  e << DokEntry("TfrmDokSettings", QStringLiteral("document settings"),
                &TVrReportDokForm::actDokSettings);
  e << DokEntry("TfrmDokTowary", QStringLiteral("document lines"), &TVrReportDokForm::actTowary);
  // The line editor on every line of the lines list.
  e << TWindowEntry{QStringLiteral("TfrmDokTowar"), QStringLiteral("document line"),
                    QStringLiteral("dokument"),
                    [](const TWindowContext &c, const TWindowVisit &Visit) {
                      TVrReportDokForm *f = DokForm(c);
                      if (!f)
                        return false;
                      Activate(c);
                      bool any = false;
                      const bool list = RunOn(
                          "TfrmDokTowary", [&] { f->actTowary->trigger(); },
                          [&](QWidget &l) {
                            auto &t = static_cast<TfrmDokTowary &>(l);
                            const int n = t.lvTowary->topLevelItemCount();
                            for (int r = 0; r < n; ++r) {
                              t.RefreshData(r);
                              any |= VisitOnce(
                                  "TfrmDokTowar", [&] { t.actEdit->trigger(); }, Visit);
                            }
                            EndWindow(l, TWindowEnd::Confirm);
                          });
                      if (list && !any)
                        Fail(QStringLiteral("TfrmDokTowar: no line of the document opened it"));
                      return list && any;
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
  };
  return m;
}

void EndWindow(QWidget &Window, TWindowEnd How)
{
  QPointer<QWidget> w = &Window;
  if (How == TWindowEnd::Confirm) {
    QAbstractButton *ok = nullptr;
    for (auto *box : Window.findChildren<QDialogButtonBox *>())
      if (!ok)
        ok = box->button(QDialogButtonBox::Ok);
    if (!ok)
      for (auto *b : Window.findChildren<QPushButton *>()) {
        const QString t = Plain(b->text());
        if (b->isVisible() && (t == u"OK" || t == u"Zapisz")) {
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
