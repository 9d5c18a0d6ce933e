#include "docwindows/ui/frmdoktowary.h"

#include "core/columntext.h"
#include "core/exception.h"
#include "core/formatsettings.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"
#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/doknotaksiegowa.h"
#include "documents/doksprzedazy.h"
#include "documents/towary.h"
#include "docwindows/doklinetexts.h"
#include "docwindows/dokstore.h"
#include "docwindows/doktowarycsv.h"
#include "docwindows/ui/frmdokpoz.h"
#include "docwindows/ui/frmdoktowar.h"
#include "docwindows/ui/vrreportdokform.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString ErrorText(const std::exception &e)
{
  if (auto *x = dynamic_cast<const Exception *>(&e))
    return x->Message();
  return QString::fromUtf8(e.what());
}

void ShowError(const std::exception &e)
{
  MessageDlgs().bsMessageDlg(ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Whether the line at Index may go: in a correction only a line the
// correction added. An e-invoice correction knows each line's origin, which
// moves with the line; a legacy one (never edited, never reordered) holds
// the lines it took over first.
bool LineDeletable(const TDokument *d, int Index)
{
  if (auto *k = dynamic_cast<const TDokKorekta *>(d))
    return Index >= k->TowaryBylo().Count();
  if (auto *k = dynamic_cast<const TDokKSeFKorekta *>(d))
    return Index < k->Towary().Count() && !k->Towary()[Index]->Przejeta();
  return true;
}

void ReMake(TVrReportDokForm *w)
{
  try {
    w->ReMakeReport();
  } catch (const std::exception &e) {
    ShowError(e);
  }
}

// The editor's values into a line that exists; names left as shown keep
// their stored line breaks (CR LF, from a file).
void WriteLine(TTowar &t, const TfrmDokTowar &e)
{
  t.SetTowID(e.TowId());
  t.SetSymbol(e.edtSymbol->text());
  t.SetNazwa(1, KeptText(t.GetNazwa(1), e.mmoNazwa1->toPlainText()));
  t.SetNazwa(2, KeptText(t.GetNazwa(2), e.mmoNazwa2->toPlainText()));
  t.SetWZ(e.edtWZ->text());
  t.SetJM(1, e.cmbJM1->currentText());
  t.SetJM(2, e.edtJM2->text());
  t.SetPKWIU(e.edtPKWIU->text());
  t.SetIlosc(e.Ilosc);
  t.SetIsCenaBrutto(e.IsBrutto);
  t.SetIsService(e.cbxIsService->isChecked());
  t.SetCena(e.Cena);
  t.SetStawkaVat(Currency::FromDouble(e.Stawka));
  t.SetRabat(Currency::FromDouble(e.Rabat));
  t.SetStoreID(e.TowStoreId);
  t.SetGTU(e.GTU);
  t.SetPrevKurs(e.PrevKurs);
  t.SetPrevWaluta(e.PrevWaluta);
  t.SetPrevNumerTabeli(e.PrevNumerTabeli);
  t.SetPrevDataPublikacji(e.PrevDataPublikacji);
  t.SetPrevCena(e.PrevCena);
  t.SetPrevPrintInTowar(e.PrevPrintInTowar);
}

} // namespace

std::function<TVrReportDokForm *()> &TfrmDokTowary::ActiveDokWindow()
{
  static std::function<TVrReportDokForm *()> f;
  return f;
}

std::function<QString(QWidget *, const QString &)> &TfrmDokTowary::OpenCsvFileName()
{
  static std::function<QString(QWidget *, const QString &)> f = [](QWidget *p, const QString &dir) {
    QFileDialog d(p, QStringLiteral("Importuj CSV"), dir,
                  QStringLiteral("Arkusz danych CSV (*.csv)"));
    d.setFileMode(QFileDialog::ExistingFile);
    d.setDefaultSuffix(QStringLiteral("csv"));
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first()
                                                                         : QString();
  };
  return f;
}

TfrmDokTowary::TfrmDokTowary(QWidget *parent) : QDialog(parent, Qt::Tool)
{
  setObjectName(QStringLiteral("TfrmDokTowary"));
  setWindowTitle(QStringLiteral("Towary umieszczone w dokumencie"));
  setModal(false);
  FPoz = new TfrmDokPoz(this);
  lvTowary = new QTreeWidget(this);
  lvTowary->setObjectName(QStringLiteral("lvTowary"));
  lvTowary->setColumnCount(2);
  lvTowary->setHeaderLabels({QStringLiteral("Pozycja"), QString::fromUtf8("Ilość, cena, wartość")});
  lvTowary->setRootIsDecorated(false);
  lvTowary->setSelectionMode(QAbstractItemView::SingleSelection);
  lvTowary->header()->setStretchLastSection(true);
  lvTowary->setContextMenuPolicy(Qt::ActionsContextMenu);
  tbrMain = new QToolBar(this);
  auto act = [this](const char *name, const QString &caption, const QKeySequence &key,
                    const QString &hint) {
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
      a->setShortcut(key);
    a->setToolTip(hint);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
  };
  actEdit = act("actEdit", QString::fromUtf8("Zmień"), QKeySequence(Qt::Key_Return),
                QString::fromUtf8("Zmienia parametry towaru w dokumencie"));
  actAdd = act("actAdd", QStringLiteral("Dodaj"), QKeySequence(Qt::Key_Insert),
               QStringLiteral("Dodaje towar do dokumentu"));
  actDelete = act("actDelete", QString::fromUtf8("Usuń"), QKeySequence(Qt::Key_Delete),
                  QString::fromUtf8("Usuwa towar z dokumentu"));
  actClone = act("actClone", QStringLiteral("Duplikuj"), QKeySequence(QStringLiteral("Ctrl+D")),
                 QString::fromUtf8("Tworzy duplikat zaznaczonej pozycji towarowej"));
  actUp = act("actUp", QString::fromUtf8("W górę"), QKeySequence(QStringLiteral("Ctrl+Up")),
              QString::fromUtf8("Przesuwa towar w górę listy"));
  actDown = act("actDown", QString::fromUtf8("W dół"), QKeySequence(QStringLiteral("Ctrl+Down")),
                QString::fromUtf8("Przesuwa towar w dół listy"));
  actImport =
      act("actImport", QStringLiteral("Importuj CSV"), QKeySequence(QStringLiteral("Ctrl+I")),
          QStringLiteral("Importuje dane z pliku CSV"));
  actHelp = act("actHelp", QStringLiteral("Pomoc"), QKeySequence(Qt::Key_F1),
                QStringLiteral("Wyświetla pomoc dla tego okna"));
  actClose = act("actClose", QStringLiteral("Zamknij"), QKeySequence(Qt::Key_Escape),
                 QStringLiteral("Zamyka to okno"));
  for (QAction *a :
       {actEdit, actAdd, actDelete, actClone, actUp, actDown, actImport, actHelp, actClose})
    tbrMain->addAction(a);
  for (QAction *a : {actEdit, actAdd, actDelete})
    lvTowary->addAction(a);
  auto *lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addWidget(tbrMain);
  lay->addWidget(lvTowary, 1);

  connect(actEdit, &QAction::triggered, this, &TfrmDokTowary::actEditExecute);
  connect(actAdd, &QAction::triggered, this, &TfrmDokTowary::actAddExecute);
  connect(actDelete, &QAction::triggered, this, &TfrmDokTowary::actDeleteExecute);
  connect(actClone, &QAction::triggered, this, &TfrmDokTowary::actCloneExecute);
  connect(actUp, &QAction::triggered, this, &TfrmDokTowary::actUpExecute);
  connect(actDown, &QAction::triggered, this, &TfrmDokTowary::actDownExecute);
  connect(actImport, &QAction::triggered, this, &TfrmDokTowary::actImportExecute);
  connect(actHelp, &QAction::triggered, this, [] { ShowHelpTopic(QStringLiteral("DokTowary")); });
  connect(actClose, &QAction::triggered, this, &TfrmDokTowary::close);
  connect(lvTowary, &QTreeWidget::itemDoubleClicked, this, &TfrmDokTowary::actEditExecute);
  connect(lvTowary, &QTreeWidget::itemSelectionChanged, this, &TfrmDokTowary::UpdateActions);
  resize(640, 360);
  UpdateActions();
}

TDokument *TfrmDokTowary::ActiveDok() const
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  return w ? w->Dok() : nullptr;
}

int TfrmDokTowary::Selected() const
{
  QTreeWidgetItem *i = lvTowary->currentItem();
  return i && i->isSelected() ? lvTowary->indexOfTopLevelItem(i) : -1;
}

void TfrmDokTowary::RefreshData(int Index)
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  if (w && w->Dok() && w->Dok()->ReadOnly()) {
    close();
    return;
  }
  Rebuild(w, Index);
}

void TfrmDokTowary::Rebuild(TVrReportDokForm *w, int Index)
{
  lvTowary->clear();
  TDokument *d = w ? w->Dok() : nullptr;
  if (auto *s = dynamic_cast<TDokTowarowy *>(d)) {
    ChangeLocales(s->Waluta());
    try {
      QList<QTreeWidgetItem *> items;
      if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d)) {
        for (int i = 0; i < nk->Pozycje().Count(); ++i) {
          const TPozycjaNK &p = *nk->Pozycje()[i];
          items << new QTreeWidgetItem({DokPozycjaTitle(i + 1, p), DokPozycjaCaption(p)});
        }
      } else {
        for (int i = 0; i < s->Towary().Count(); ++i) {
          const TTowar &t = *s->Towary()[i];
          const QString caption = DokTowarCaption(t, s->OdCenBrutto());
          auto *item = new QTreeWidgetItem({DokTowarTitle(i + 1, t), caption.trimmed()});
          item->setData(1, Qt::UserRole, caption);
          items << item;
        }
      }
      lvTowary->addTopLevelItems(items);
    } catch (const std::exception &e) {
      ChangeLocales(QString());
      ShowError(e);
    }
    ChangeLocales(QString());
  }
  lvTowary->resizeColumnToContents(0);
  const int n = lvTowary->topLevelItemCount();
  if (n > 0) {
    QTreeWidgetItem *item = lvTowary->topLevelItem(qBound(0, Index, n - 1));
    lvTowary->setCurrentItem(item);
    item->setSelected(true);
    lvTowary->scrollToItem(item);
  }
  UpdateActions();
}

void TfrmDokTowary::UpdateActions()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  const TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  const int n = lvTowary->topLevelItemCount();
  const bool legacy = dynamic_cast<const TDokKorekta *>(d) != nullptr;
  actEdit->setEnabled(sel >= 0);
  actAdd->setEnabled(w != nullptr);
  actClone->setEnabled(sel >= 0);
  actDelete->setEnabled(w && sel >= 0 && LineDeletable(d, sel));
  actUp->setEnabled(sel > 0 && !legacy);
  actDown->setEnabled(sel >= 0 && sel < n - 1 && !legacy);
}

void TfrmDokTowary::actAddExecute()
{
  AddToWindow(ActiveDokWindow() ? ActiveDokWindow()() : nullptr);
}

void TfrmDokTowary::AddToWindow(TVrReportDokForm *w)
{
  TDokument *d = w ? w->Dok() : nullptr;
  if (!d)
    return;
  int last = 0;
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d)) {
    FPoz->RefreshData(nullptr, nk->Jezyk());
    if (FPoz->exec() != QDialog::Accepted)
      return;
    try {
      nk->Pozycje().NewPoz(FPoz->mmoTresc->toPlainText(), FPoz->mmoTresc2->toPlainText(), -1,
                           FPoz->KwotaObc, FPoz->KwotaUzn);
    } catch (const std::exception &e) {
      ShowError(e);
    }
    last = nk->Pozycje().Count() - 1;
  } else if (auto *s = dynamic_cast<TDokSprzedazy *>(d)) {
    TfrmDokTowar *e = DokTowarDialog(parentWidget());
    e->RefreshData(nullptr, s);
    if (e->exec() != QDialog::Accepted)
      return;
    try {
      s->Towary().NewTowar(e->edtSymbol->text(), e->mmoNazwa1->toPlainText(),
                           e->mmoNazwa2->toPlainText(), e->edtWZ->text(), e->cmbJM1->currentText(),
                           e->edtJM2->text(), e->edtPKWIU->text(), e->TowId(), e->Ilosc, e->Cena,
                           e->IsBrutto, e->cbxIsService->isChecked(), e->GTU,
                           Currency::FromDouble(e->Stawka), Currency::FromDouble(e->Rabat),
                           e->TowStoreId, e->PrevKurs, e->PrevWaluta, e->PrevNumerTabeli,
                           e->PrevDataPublikacji, e->PrevCena, e->PrevPrintInTowar);
    } catch (const std::exception &x) {
      ShowError(x);
    }
    last = s->Towary().Count() - 1;
  } else {
    return;
  }
  ReMake(w);
  if (isVisible())
    RefreshData(last);
}

void TfrmDokTowary::actEditExecute()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  if (!d || sel < 0)
    return;
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d)) {
    if (sel >= nk->Pozycje().Count())
      return;
    TPozycjaNK *p = nk->Pozycje()[sel];
    FPoz->RefreshData(p, nk->Jezyk());
    if (FPoz->exec() != QDialog::Accepted)
      return;
    try {
      p->SetTresc(KeptText(p->Tresc(), FPoz->mmoTresc->toPlainText()));
      p->SetTresc2(KeptText(p->Tresc2(), FPoz->mmoTresc2->toPlainText()));
      p->SetKwotaObc(FPoz->KwotaObc);
      p->SetKwotaUzn(FPoz->KwotaUzn);
    } catch (const std::exception &e) {
      ShowError(e);
    }
  } else if (auto *s = dynamic_cast<TDokSprzedazy *>(d)) {
    if (sel >= s->Towary().Count())
      return;
    TTowar *t = s->Towary()[sel];
    TfrmDokTowar *e = DokTowarDialog(parentWidget());
    e->RefreshData(t, s);
    if (e->exec() != QDialog::Accepted)
      return;
    try {
      WriteLine(*t, *e);
    } catch (const std::exception &x) {
      ShowError(x);
    }
  } else {
    return;
  }
  ReMake(w);
  RefreshData(sel);
}

void TfrmDokTowary::actDeleteExecute()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  if (!d || sel < 0 || !actDelete->isEnabled())
    return;
  if (MessageDlgs().bsMessageDlg(QString::fromUtf8("Czy usunąć wybraną pozycję z dokumentu?"),
                                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                                 windowTitle()) != mrYes)
    return;
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d))
    nk->Pozycje().Delete(sel);
  else if (auto *s = dynamic_cast<TDokTowarowy *>(d))
    s->Towary().Delete(sel);
  RefreshData(sel);
  try {
    w->RefreshReport();
  } catch (const std::exception &e) {
    ShowError(e);
  }
}

void TfrmDokTowary::actCloneExecute()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  if (!d || sel < 0)
    return;
  int last = sel;
  try {
    if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d)) {
      auto p = std::make_unique<TPozycjaNK>();
      p->Assign(nk->Pozycje()[sel]);
      last = nk->Pozycje().Add(p.release());
    } else if (auto *s = dynamic_cast<TDokTowarowy *>(d)) {
      const TTowar *src = s->Towary()[sel];
      auto t = std::make_unique<TTowar>();
      t->Assign(src);
      t->SetWZ(src->WZ());
      // A copy whose totals no amount holds would fail on every later look,
      // one whose amount due the database cannot hold when issued.
      QString refused;
      if (!s->Towary().AmountsInRangeWith(*src))
        refused = QString::fromUtf8("Wartość pozycji jest za duża.");
      else if (auto *sales = dynamic_cast<TDokSprzedazy *>(s))
        refused = DokStoredAmountsError(*sales, -1, *src,
                                        src->IsCenaBrutto() ? QStringLiteral("Cena brutto")
                                                            : QStringLiteral("Cena netto"));
      if (!refused.isEmpty()) {
        MessageDlgs().bsMessageDlg(refused, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                                   windowTitle());
        return;
      }
      last = s->Towary().Add(std::move(t));
    }
  } catch (const std::exception &e) {
    ShowError(e);
  }
  try {
    w->RefreshReport();
  } catch (const std::exception &e) {
    ShowError(e);
  }
  RefreshData(last);
}

void TfrmDokTowary::actUpExecute()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  if (!d || sel <= 0 || !actUp->isEnabled())
    return;
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d))
    nk->Pozycje().Move(sel, sel - 1);
  else if (auto *s = dynamic_cast<TDokTowarowy *>(d))
    s->Towary().Move(sel, sel - 1);
  RefreshData(sel - 1);
}

void TfrmDokTowary::actDownExecute()
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  TDokument *d = w ? w->Dok() : nullptr;
  const int sel = Selected();
  if (!d || sel < 0 || !actDown->isEnabled())
    return;
  if (auto *nk = dynamic_cast<TDokNotaKsiegowa *>(d))
    nk->Pozycje().Move(sel, sel + 1);
  else if (auto *s = dynamic_cast<TDokTowarowy *>(d))
    s->Towary().Move(sel, sel + 1);
  RefreshData(sel + 1);
}

void TfrmDokTowary::actImportExecute()
{
  TVariableList *db = TVrReportDokForm::DbSettings() ? TVrReportDokForm::DbSettings()() : nullptr;
  const QString key = QStringLiteral("DefaultCSVTowPath");
  const QString dir = db && db->Exists(key) && !db->IsEmpty(key) ? db->GetString(key) : QString();
  const QString file = OpenCsvFileName() ? OpenCsvFileName()(this, dir) : QString();
  if (file.isEmpty())
    return;
  if (db)
    db->SetString(key, QFileInfo(file).absolutePath());
  ImportCsv(file);
}

void TfrmDokTowary::ImportCsv(const QString &FileName)
{
  TVrReportDokForm *w = ActiveDokWindow() ? ActiveDokWindow()() : nullptr;
  auto *d = w ? dynamic_cast<TDokTowarowy *>(w->Dok()) : nullptr;
  if (!d || dynamic_cast<TDokNotaKsiegowa *>(d))
    return;
  TDokTowaryCsvImport import(d->Towary());
  const QChar dec = FormatSettings().DecimalSeparator;
  try {
    import.Import(FileName, ListSeparatorFor(dec), dec);
  } catch (const std::exception &e) {
    ShowError(e);
  }
  ReMake(w);
  if (isVisible())
    RefreshData(d->Towary().Count() - 1);
}

void TfrmDokTowary::showEvent(QShowEvent *event)
{
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this);
  QDialog::showEvent(event);
}

void TfrmDokTowary::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}

TfrmDokTowary *DokTowaryWindow(QWidget *Parent)
{
  static QPointer<TfrmDokTowary> w;
  if (!w)
    w = new TfrmDokTowary(Parent);
  return w;
}

namespace {

QPointer<TfrmMain> LinesMain;

// The document windows' actions of the lines; the others go on to the
// handler set before.
struct TDokLinesActions
{
  std::function<void(TVrReportDokForm &, const QString &)> Prev;
  void operator()(TVrReportDokForm &f, const QString &Name) const
  {
    if (Name == u"actDodajTowar") {
      DokTowaryWindow(LinesMain)->AddToWindow(&f);
    } else if (Name == u"actTowary") {
      TfrmDokTowary *l = DokTowaryWindow(LinesMain);
      l->show();
      l->raise();
      l->RefreshData(0);
    } else if (Prev) {
      Prev(f, Name);
    }
  }
};

} // namespace

void RegisterDokLineWindows(TfrmMain &Main)
{
  TfrmMain *m = &Main;
  LinesMain = m;
  TfrmDokTowary::ActiveDokWindow() = []() -> TVrReportDokForm * {
    return LinesMain ? dynamic_cast<TVrReportDokForm *>(LinesMain->ActiveFrmDok()) : nullptr;
  };
  // Once in the chain of handlers (a main window made again finds it there).
  static bool installed = false;
  auto &handler = TVrReportDokForm::ActionHandler();
  if (!installed || !handler) {
    handler = TDokLinesActions{handler};
    installed = true;
  }
  auto prevRefresh = Main.RefreshDokSubWindows;
  Main.RefreshDokSubWindows = [m, prevRefresh] {
    if (prevRefresh)
      prevRefresh();
    TfrmDokTowary *l = DokTowaryWindow(m);
    if (l->isVisible())
      l->RefreshData(0);
  };
  auto prevClose = Main.CloseDokSubWindows;
  Main.CloseDokSubWindows = [m, prevClose] {
    if (prevClose)
      prevClose();
    DokTowaryWindow(m)->close();
  };
}
