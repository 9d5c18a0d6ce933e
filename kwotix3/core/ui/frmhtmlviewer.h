#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

class QPushButton;
class QToolBar;

// The display: answers the page's linked "default.css" with the help style
// sheet from memory, and nothing else.
class THtmlDisplay : public QTextBrowser
{
public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl &name) override;
  int CssRequests = 0;
};

// The viewer window of help topics, web pages, HTML files and HTML texts.
// It frees itself when closed.
class TfrmHtmlViewer : public QDialog
{
public:
  explicit TfrmHtmlViewer(QWidget *parent = nullptr);

  void LoadUrl(const QString &Url);
  void LoadFile(const QString &FileName);
  void LoadHtml(const QString &Text);
  // "Pomoc", plus " - " and the document's title when it has one.
  void SetCaption();

  THtmlDisplay *Html;
  QToolBar *ToolBar;
  QPushButton *btnClose;

protected:
  void closeEvent(QCloseEvent *event) override;
};

// Kinds: 0 a web address, 1 a file name, 3 an HTML text; others load nothing.
// The window is shown modeless, as a child of the active modal window when
// there is one; the latest one is remembered.
TfrmHtmlViewer *ShowHtmlViewer(int Kind, const QString &Text);
TfrmHtmlViewer *ShowHelpUrl(const QString &Url);
TfrmHtmlViewer *ShowHelpFile(const QString &FileName);
// Raises the value list's error for an unknown key.
TfrmHtmlViewer *ShowHelpTopic(const QString &Key);
TfrmHtmlViewer *LastHtmlViewer();
