// The document window's derived documents: corrections, settlements, similar
// documents of other kinds, and the document's FA(3) file.
#include "core/appdatamodule.h"
#include "core/exception.h"
#include "core/pathtool.h"
#include "core/userfile.h"
#include "documents/dokksefbase.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "docwindows/dokderive.h"
#include "docwindows/ksefdoctasks.h"
#include "docwindows/ui/vrreportdokform.h"
#include "shell/messagedlg.h"
#include "shell/ui/frmmain.h"
#include "shell/ui/shellopen.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QMdiSubWindow>
#include <QPointer>
#include <QUrl>

namespace {

// Climbs the parent chain, beginning above w itself. Null comes back for a null widget and for a
// window that does not sit inside the main window.
TfrmMain *MainOf(QWidget *w)
{
  for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto *m = qobject_cast<TfrmMain *>(p))
      return m;
  return nullptr;
}

// The settings are asked for anew at each call, so a changed provider or database takes effect at
// once. Null when there is no provider or it has no list.
TVariableList *DbNow()
{
  auto &db = TVrReportDokForm::DbSettings();
  return db ? db() : nullptr;
}

// A missing, empty or unreadable setting counts as false, so updating the actions cannot fail on a
// bad value.
bool DbFlag(const char *Name)
{
  TVariableList *db = DbNow();
  const QString n = QLatin1String(Name);
  try {
    return db && db->Exists(n) && !db->IsEmpty(n) && db->GetBoolean(n);
  } catch (const std::exception &) {
    return false;
  }
}

// Gone at once, so that no trace of a window that failed stays behind.
void DropWindow(TCustomFrmDok *w)
{
  if (!w)
    return;
  if (TDokument *d = w->Dok())
    d->SetModified(false);
  // In the MDI area the window is a child of its frame. Deleting the frame takes the window with
  // it; deleting the window alone would leave an empty frame.
  if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
    delete sub;
  else
    delete w;
}

} // namespace

// Opens a new window of type Typ and fills its document from this one. The callers catch what is
// raised here and show it; Context becomes the first line of that message and the cause follows on
// the next.
void TVrReportDokForm::Derive(int Typ, const QString &Context)
{
  TDokument *src = Dok();
  TfrmMain *main = MainOf(this);
  if (!src || !main)
    return;
  // The pointer turns null if the window is destroyed along the way, and DropWindow accepts null.
  QPointer<TCustomFrmDok> w;
  try {
    w = main->CreateFrmDok(Typ, -1);
    if (!w || !w->Dok())
      return;
    TDokument &d = *w->Dok();
    // The copy comes first, since the steps below replace parts of what it brought over.
    d.Assign(*src);
    // A settlement deducts the advance as stored with all its corrections.
    if (auto *roz = dynamic_cast<TDokKSeFBase *>(&d);
        roz && IsKsefRozliczeniowaType(Typ) && !IsKsefKorektaType(Typ))
      if (TAppDataModule *app = AppDataModule(); app && app->Connected())
        dokderive::TakeOverStoredZaliczki(*roz, *src, app->Connection(), app);
    // The legacy marker is not carried on; the source keeps its texts.
    if (dokderive::HasOldVatMarker(*src))
      if (auto *s = dynamic_cast<TDokSprzedazy *>(&d)) {
        s->SetVatInfo(QString());
        s->SetVatInfo2(QString());
      }
    // The copied content is the starting state and not an edit, so closing the new window
    // untouched asks nothing.
    d.SetModified(false);
    w->ReMakeReport();
  } catch (const std::exception &e) {
    // The half-filled window is removed before the error travels on, so no message box appears
    // over it.
    DropWindow(w);
    throw Exception(Context + QStringLiteral("\r\n") + TDokument::ErrorText(e));
  }
}

void TVrReportDokForm::actKorektaExecute()
{
  TDokument *d = Dok();
  if (!d)
    return;
  // Zero means that this document type has no correction; the user is told so and no window is
  // opened.
  const int typ = dokderive::KorektaTyp(d->DokTyp());
  try {
    if (typ == 0) {
      MessageDlgs().bsMessageDlg(QStringLiteral("W tej wersji nieobsługiwane."),
                                 TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
      return;
    }
    Derive(typ, QStringLiteral("Wystąpił błąd podczas tworzenia korekty. Treść błędu:"));
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

// Works like the correction, with one more check in between: with a database connection, an
// advance that already has a settlement is refused and the settling invoice is named.
void TVrReportDokForm::actRozliczenieExecute()
{
  TDokument *d = Dok();
  if (!d)
    return;
  const int typ = dokderive::RozliczenieTyp(*d);
  try {
    if (typ == 0) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nieobsługiwane."), TMsgDlgType::mtInformation,
                                 {TMsgDlgBtn::mbOK}, windowTitle());
      return;
    }
    // Deducted once: a second settlement would ask the buyer too little.
    if (TAppDataModule *app = AppDataModule(); app && app->Connected())
      if (const QString by = dokderive::SettledBy(*d, app->Connection()); !by.isEmpty()) {
        MessageDlgs().bsMessageDlg(
            QStringLiteral("Ta zaliczka jest już rozliczona fakturą %1.").arg(by),
            TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, windowTitle());
        return;
      }
    Derive(typ,
           QStringLiteral("Wystąpił błąd podczas tworzenia faktury rozliczeniowej. Treść błędu:"));
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

// KindTyp 0 comes from the "same type" action and is passed on as type 0. Other kinds are first
// mapped to a concrete type from the current document's type and the seller's VAT setting; a kind
// with no match ends quietly.
void TVrReportDokForm::SimilarExecute(int KindTyp)
{
  TDokument *d = Dok();
  TfrmMain *main = MainOf(this);
  if (!d || !main)
    return;
  int typ = 0;
  if (KindTyp != 0) {
    typ = dokderive::SimilarTyp(KindTyp, d->DokTyp(), DbFlag("SprzedVAT"));
    if (typ == 0)
      return;
  }
  try {
    main->CreateFrmDok(d, typ);
  } catch (const std::exception &e) {
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

void TVrReportDokForm::UpdateDeriveActions()
{
  TDokument *d = Dok();
  actKorekta->setEnabled(dokderive::KorektaEnabled(d));
  actRozliczenie->setEnabled(dokderive::RozliczenieEnabled(d));
  const bool vat = DbFlag("SprzedVAT");
  const auto &kinds = dokderive::SimilarKinds();
  // The constructor created SimActions by walking the same list of kinds, so equal indexes belong
  // together. Adding, skipping or reordering actions there would enable the wrong ones here.
  for (qsizetype i = 0; i < SimActions.size() && i < qsizetype(kinds.size()); ++i)
    SimActions[i]->setEnabled(d &&
                              dokderive::SimilarEnabled(kinds[size_t(i)].Typ, d->DokTyp(), vat));
}

// Checks the document, prepares it, writes its XML to a temporary file, then opens that file or
// passes it on for verification. Each failed step shows its message and ends the run.
void TVrReportDokForm::KsefXmlExecute(bool Validate)
{
  TDokument *d = Dok();
  if (!d)
    return;
  auto warn = [this](const QString &Text) {
    MessageDlgs().bsMessageDlg(Text, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, windowTitle());
  };
  auto *k = dynamic_cast<TDokKSeFBase *>(d);
  if (!k) {
    warn(QStringLiteral("Dokument nie jest dokumentem KSeF."));
    return;
  }
  if (IsKsefProFormaType(k->DokTyp())) {
    warn(QStringLiteral("Dokument to pro forma."));
    return;
  }
  try {
    // Comes before a file name is made, so a document that cannot be prepared leaves no file; the
    // reason is shown as a warning and not as an error.
    k->PrepareForKSeF();
  } catch (const std::exception &e) {
    warn(TDokument::ErrorText(e));
    return;
  }
  QString file;
  try {
    if (!KsefDocExporter())
      throw Exception(QStringLiteral("Eksport do KSeF nie jest dostępny."));
    file = PathTool().MakeTempFileName(QStringLiteral("ksef_FA_"), QStringLiteral(".xml"));
    // The XML is built in memory first, so an export that fails halfway never reaches the disk.
    QBuffer xml;
    xml.open(QIODevice::WriteOnly);
    KsefDocExporter()(xml, *k);
    SaveUserFile(file, xml.data());
  } catch (const std::exception &e) {
    // The writer leaves nothing under the name on a failure.
    MessageDlgs().bsMessageDlg(TDokument::ErrorText(e), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
    return;
  }
  if (!Validate) {
    ShellOpenUrl(QUrl::fromLocalFile(file));
    return;
  }
  // The verification task takes over from here; without a task service nothing more happens.
  if (IKsefDocTasks *t = KsefDocTasks())
    t->TaskVerify(file);
}
