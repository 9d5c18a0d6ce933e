/*
 * Shows HTML in a window of its own, taken from a web address, a file or a ready text. Each source
 * ends in LoadHtml(), failures included, so either the page or the reason appears in the same
 * display. ShowHtmlViewer() creates the window, loads it, then sets the caption and shows it. The
 * window deletes itself on closing, so the latest one is remembered through a pointer that clears
 * itself.
 */
#include "core/ui/frmhtmlviewer.h"

#include "core/helptopics.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "platform/httpclient.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStringDecoder>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The QPointer turns null once its window is deleted. With two windows open, closing the newer one
// leaves null here, not the older one.
QPointer<TfrmHtmlViewer> &Latest()
{
  static QPointer<TfrmHtmlViewer> latest;
  return latest;
}

} // namespace

QVariant THtmlDisplay::loadResource(int type, const QUrl &name)
{
  if (type == QTextDocument::StyleSheetResource) {
    // Only the last part of the address counts, so "css/default.css" matches as well. Other style
    // sheets come back empty, while pictures and the rest go to the base class.
    if (name.fileName() == QLatin1String("default.css")) {
      ++CssRequests;
      return HelpStyleSheet();
    }
    return {};
  }
  return QTextBrowser::loadResource(type, name);
}

TfrmHtmlViewer::TfrmHtmlViewer(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmHtmlViewer"));
  // The window must therefore be created with new, and a plain pointer to it dangles after
  // closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(640, 480);
  auto *layout = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  btnClose = new QPushButton(QStringLiteral("&Zamknij"), ToolBar);
  ToolBar->addWidget(btnClose);
  layout->addWidget(ToolBar);
  Html = new THtmlDisplay(this);
  Html->setFont(QFont(QStringLiteral("Arial"), 10));
  Html->setOpenExternalLinks(false);
  layout->addWidget(Html, 1);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  if (auto *m = SettingsManager())
    LoadFormBounds(*m, this);
  SetCaption();
}

void TfrmHtmlViewer::closeEvent(QCloseEvent *event)
{
  if (auto *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::closeEvent(event);
}

void TfrmHtmlViewer::LoadHtml(const QString &Text)
{
  Html->setHtml(Text);
}

void TfrmHtmlViewer::LoadFile(const QString &FileName)
{
  QFile f(FileName);
  // A page that cannot be shown says why instead of an empty window.
  if (!QFileInfo(FileName).isFile() || !f.open(QIODevice::ReadOnly)) {
    const QString why = !QFileInfo::exists(FileName)  ? QStringLiteral("plik nie istnieje")
                        : QFileInfo(FileName).isDir() ? QStringLiteral("to jest folder")
                                                      : f.errorString();
    // Both values go in by one arg() call, so a "%2" within the file name stays as text.
    LoadHtml(QStringLiteral("<p>Nie można wyświetlić pliku %1: %2.</p>")
                 .arg(FileName.toHtmlEscaped(), why.toHtmlEscaped()));
    return;
  }
  const QByteArray bytes = f.readAll();
  // Pictures and links of the page are found beside it.
  Html->setSearchPaths({QFileInfo(FileName).absolutePath()});
  // The decoder goes by the page's byte order mark or declared charset; it is invalid for a
  // charset Qt does not know, and the bytes are then read as UTF-8.
  auto decoder = QStringDecoder::decoderForHtml(bytes);
  LoadHtml(decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes));
}

void TfrmHtmlViewer::LoadUrl(const QString &Url)
{
  // Override cursors are stacked, so a return added before the end of this method must restore
  // this one too.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  THttpRequest request;
  request.Url = Url;
  request.Headers = {"Accept: text/html, */*", "Accept-Charset: utf-8"};
  const THttpReply reply = HttpPerform(request);
  // Statuses are tested from the highest down: 404 stops at the 400 limit, 302 passes it and is
  // caught by 300, and 200 has its body shown.
  if (!reply.Answered)
    LoadHtml(QStringLiteral("DoPostRequest failed. ") + reply.Error);
  else if (reply.Status >= 400)
    // The client reports an unsuccessful status as its error.
    LoadHtml(QStringLiteral("DoPostRequest failed. ") +
             QStringLiteral("HTTP/1.0 %1 %2").arg(reply.Status).arg(reply.StatusText).trimmed());
  else if (reply.Status >= 300)
    // The client follows no redirect; its body is seldom more than a link.
    LoadHtml(QStringLiteral("<p>Nie można wyświetlić strony %1: serwer wskazał inny adres "
                            "(%2).</p>")
                 .arg(Url.toHtmlEscaped(), QStringLiteral("HTTP %1 %2")
                                               .arg(reply.Status)
                                               .arg(reply.StatusText)
                                               .trimmed()
                                               .toHtmlEscaped()));
  else
    LoadHtml(QString::fromUtf8(reply.Body));
  QApplication::restoreOverrideCursor();
}

void TfrmHtmlViewer::SetCaption()
{
  QString caption = QStringLiteral("Pomoc");
  const QString title = Html->documentTitle();
  if (!title.isEmpty())
    caption += QStringLiteral(" - ") + title;
  setWindowTitle(caption);
}

TfrmHtmlViewer *ShowHtmlViewer(int Kind, const QString &Text)
{
  // Opened from a modal window it belongs to that window; otherwise it could
  // be neither scrolled nor closed until every modal window is gone.
  auto *w = new TfrmHtmlViewer(QApplication::activeModalWidget());
  Latest() = w;
  switch (Kind) {
  case 0:
    w->LoadUrl(Text);
    break;
  case 1:
    w->LoadFile(Text);
    break;
  case 3:
    w->LoadHtml(Text);
    break;
  default:
    break;
  }
  // The title is known only after loading; the constructor's own call gave plain "Pomoc".
  w->SetCaption();
  w->show();
  return w;
}

TfrmHtmlViewer *ShowHelpUrl(const QString &Url)
{
  return ShowHtmlViewer(0, Url);
}

TfrmHtmlViewer *ShowHelpFile(const QString &FileName)
{
  return ShowHtmlViewer(1, FileName);
}

TfrmHtmlViewer *ShowHelpTopic(const QString &Key)
{
  // The page is made before the window, so an unknown key raises its error with no window opened.
  return ShowHtmlViewer(3, HelpTopicPage(Key));
}

TfrmHtmlViewer *LastHtmlViewer()
{
  return Latest().data();
}
