#pragma once

#include <QMainWindow>
#include <QMessageBox>

#include <functional>
#include <memory>

class QMdiArea;
class QPlainTextEdit;
class QSplitter;
class TAppStartup;
class TMessageBoxPresenter;

// The multiple-document main window.
class TfrmMain : public QMainWindow
{
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;

  QMdiArea *MdiArea() const { return FMdiArea; }
  // The hidden diagnostic panel and its log memo.
  QWidget *HiddenPanel() const { return pnlHidden; }
  QPlainTextEdit *LogMemo() const { return mmoLog; }
  // Shows or hides the diagnostic panel (half the window's height when shown).
  void ToggleHiddenPanel();
  TAppStartup &Startup() { return *FStartup; }

  // Shows a message to the user as a message box with the window's caption.
  void ShowMessage(const QString &text, QMessageBox::Icon icon);
  // When set, receives the messages instead of a box (tests, no modal loop).
  std::function<void(const QString &text, QMessageBox::Icon icon)> MessageBoxHook;

signals:
  // The start-up run on first showing is over (with or without a database).
  void StartupFinished();

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void FormShow();

  QSplitter *FSplitter = nullptr;
  QWidget *pnlHidden = nullptr;
  QPlainTextEdit *mmoLog = nullptr;
  QMdiArea *FMdiArea = nullptr;
  std::unique_ptr<TMessageBoxPresenter> FPresenter;
  std::unique_ptr<TAppStartup> FStartup;
  bool FShown = false;
  QList<QPair<QString, QMessageBox::Icon>> FPending; // messages before the first showing
};
