#pragma once

#include <QDialog>
#include <QPlainTextEdit>

#include <functional>

class QAction;
class QToolBar;

// A plain-text editor with line numbers in its left margin.
class TSynEdit : public QPlainTextEdit
{
  Q_OBJECT
public:
  explicit TSynEdit(QWidget *parent = nullptr);
  int LineNumberAreaWidth() const;
  void PaintLineNumbers(QPaintEvent *event);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  QWidget *FLineNumbers;
};

// The text editor the documents table shows a stored document's text in:
// the right half of the screen, the first visible line and the caret's
// column kept from one showing to the next, and a local template file.
class TfrmSynMemo : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmSynMemo(QWidget *parent = nullptr);

  TSynEdit *SynEdit1;
  QToolBar *tbrMain;
  QAction *actOK, *actCancel, *actLoad, *actSave;
  int TopLine = 0;
  int CaretX = 0;

  // "template.txt" in the per-user data folder.
  static QString TemplateFileName();
  void LoadExecute();
  void SaveExecute();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;
};
