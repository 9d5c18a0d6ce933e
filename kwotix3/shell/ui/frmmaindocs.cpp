// The main window's bookkeeping of document windows, its tab bar and the
// files dropped on it.
#include "documents/dokument.h"
#include "shell/messagedlg.h"
#include "shell/ui/customfrmdok.h"
#include "shell/ui/frmmain.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

TCustomFrmDok *TfrmMain::ActiveFrmDok() const
{
  QMdiSubWindow *sub = FMdiArea->currentSubWindow();
  return sub ? qobject_cast<TCustomFrmDok *>(sub->widget()) : nullptr;
}

QList<TCustomFrmDok *> TfrmMain::DocumentWindows() const
{
  QList<TCustomFrmDok *> list;
  for (QMdiSubWindow *sub : FMdiArea->subWindowList())
    if (auto *d = qobject_cast<TCustomFrmDok *>(sub->widget()))
      list.append(d);
  return list;
}

namespace {

// The title the main window gave a document window.
const char *const KGivenTitle = "kwTitleFromMainWindow";

// A window that gives itself no title is named after its document's caption,
// kept up to date; a title the window set itself (a template's, with its
// contractor group) is what the window is shown under.
void FollowDokCaption(TCustomFrmDok *w)
{
  const QString caption = w->Dok() ? w->Dok()->DokCaption() : QString();
  const QString title = w->windowTitle();
  if (caption.isEmpty() || (!title.isEmpty() && title != w->property(KGivenTitle).toString()))
    return;
  w->setProperty(KGivenTitle, caption);
  w->setWindowTitle(caption);
}

} // namespace

TCustomFrmDok *TfrmMain::AddDocWindow(TCustomFrmDok *w)
{
  if (!w)
    return nullptr;
  QMdiSubWindow *sub = FMdiArea->addSubWindow(w);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  FollowDokCaption(w);
  connect(w, &TCustomFrmDok::DokStatusChanged, this, [this, w] {
    FollowDokCaption(w);
    RebuildTabs();
    DokStatusChange();
  });
  connect(sub, &QObject::destroyed, this, [this](QObject *) {
    // Already gone from the area's list.
    MDIChildClose(nullptr);
  });
  int others = 0;
  for (QMdiSubWindow *s : FMdiArea->subWindowList())
    if (s != sub && !s->isHidden() && !s->isMinimized())
      ++others;
  if (others > 0) {
    // Beside windows of their own (a maximized one is made so again when
    // this one is activated) the new one takes the cascade's next place.
    sub->setGeometry(CascadeGeometry(sub, others, others + 1));
  } else {
    // Alone, it takes most of the area unless it asks for more.
    const QSize area = FMdiArea->viewport()->size();
    sub->resize(sub->sizeHint().expandedTo(QSize(area.width() * 3 / 5, area.height() * 3 / 5)));
  }
  sub->show();
  BringToFront(w);
  RebuildTabs();
  UpdateMainView();
  return w;
}

void TfrmMain::BringToFront(TCustomFrmDok *w)
{
  auto *sub = w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
  if (!sub || !FMdiArea->subWindowList().contains(sub))
    return;
  FMdiArea->setActiveSubWindow(sub);
  // The focus goes in too: the main window gives the focus back to where it
  // was when it is activated again (a dialog has just closed) or a menu
  // closes, and the window holding it would come back to the front.
  // Where the activation has put it back into a window that held it
  // before, it stays; otherwise it goes to the first control.
  QWidget *focus = w->focusWidget();
  if (!focus || !focus->isVisibleTo(w) || !focus->isEnabled() ||
      focus->focusPolicy() == Qt::NoFocus) {
    focus = w;
    for (QWidget *c = w->nextInFocusChain(); c && c != w && w->isAncestorOf(c);
         c = c->nextInFocusChain())
      if (c->isVisibleTo(w) && (c->focusPolicy() & Qt::TabFocus)) {
        focus = c;
        break;
      }
  }
  focus->setFocus(Qt::OtherFocusReason);
}

IFrmDokFactory *TfrmMain::NeedFactory()
{
  IFrmDokFactory *f = FrmDokFactory();
  if (!f)
    ShowNotBuilt(QStringLiteral("Okno dokumentu"));
  return f;
}

TCustomFrmDok *TfrmMain::CreateFrmDok(int DokTyp, int AGrupID)
{
  IFrmDokFactory *f = NeedFactory();
  if (!f)
    return nullptr;
  return AddDocWindow(f->CreateNew(DokTyp, AGrupID));
}

TCustomFrmDok *TfrmMain::CreateFrmDok(TDokument *ADok, int DokTyp)
{
  IFrmDokFactory *f = NeedFactory();
  if (!f)
    return nullptr;
  return AddDocWindow(f->CreateSimilar(ADok, DokTyp));
}

TCustomFrmDok *TfrmMain::CreateFrmDok(const QString &FileName)
{
  IFrmDokFactory *f = NeedFactory();
  if (!f)
    return nullptr;
  return AddDocWindow(f->CreateFromFile(FileName));
}

TCustomFrmDok *TfrmMain::CreateFrmDok(QIODevice &Stream)
{
  IFrmDokFactory *f = NeedFactory();
  if (!f)
    return nullptr;
  TCustomFrmDok *w = AddDocWindow(f->CreateFromStream(Stream));
  if (w)
    MDIChildActivate();
  return w;
}

bool TfrmMain::IsDocOpened(const QString &GUID, TCustomFrmDok *&df) const
{
  df = nullptr;
  for (TCustomFrmDok *d : DocumentWindows())
    if (d->Dok() && d->Dok()->GUID() == GUID) {
      df = d;
      return true;
    }
  return false;
}

bool TfrmMain::IsDocOpened(TCustomFrmDok *&df, const QString &FileName) const
{
  // Child windows of other kinds are passed over.
  df = nullptr;
  for (TCustomFrmDok *d : DocumentWindows())
    if (d->Dok() && d->Dok()->FileName() == FileName) {
      df = d;
      return true;
    }
  return false;
}

void TfrmMain::RefreshMDIChildren(bool WithUpdateSettings)
{
  for (TCustomFrmDok *d : DocumentWindows()) {
    if (WithUpdateSettings)
      d->UpdateSettings();
    d->ReMakeReport();
  }
}

void TfrmMain::MDIChildActivate()
{
  FTabRow->show();
  if (RefreshDokSubWindows)
    RefreshDokSubWindows();
  DokStatusChange();
}

void TfrmMain::MDIChildClose(QMdiSubWindow *closing)
{
  int remaining = 0;
  for (QMdiSubWindow *s : FMdiArea->subWindowList())
    if (s != closing)
      ++remaining;
  if (remaining == 0) {
    if (CloseDokSubWindows)
      CloseDokSubWindows();
    FTabRow->hide();
  }
  RebuildTabs();
  DokStatusChange();
  UpdateActions();
}

void TfrmMain::DokStatusChange()
{
  QLabel *modified = FPanels.value(QStringLiteral("pnlDokModified"));
  QLabel *status = FPanels.value(QStringLiteral("pnlDokStatus"));
  modified->clear();
  status->clear();
  TCustomFrmDok *d = ActiveFrmDok();
  if (!d || !d->Dok())
    return;
  if (d->Dok()->Modified())
    modified->setText(QStringLiteral("Zmodyfikowany"));
  if (d->Dok()->Wystawiony())
    status->setText(QStringLiteral("Wystawiony"));
}

void TfrmMain::RebuildTabs()
{
  const QSignalBlocker block(FTabBar);
  const QList<QMdiSubWindow *> subs = FMdiArea->subWindowList();
  while (FTabBar->count() > subs.size())
    FTabBar->removeTab(FTabBar->count() - 1);
  for (int i = 0; i < subs.size(); ++i) {
    if (i < FTabBar->count())
      FTabBar->setTabText(i, subs[i]->windowTitle());
    else
      FTabBar->addTab(subs[i]->windowTitle());
  }
  FTabBar->setCurrentIndex(int(subs.indexOf(FMdiArea->activeSubWindow())));
}

void TfrmMain::HandleDroppedFiles(const QStringList &Files)
{
  if (!FileDrop.Drop(Files))
    return;
  for (const QString &f : FileDrop.Files)
    Run(QStringLiteral("FileDrop"), [this, f] { OpenDocFile(f); });
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
  if (FileDrop.EnableDrop && event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *event)
{
  QStringList files;
  for (const QUrl &u : event->mimeData()->urls())
    if (u.isLocalFile())
      files.append(u.toLocalFile());
  event->acceptProposedAction();
  HandleDroppedFiles(files);
}
