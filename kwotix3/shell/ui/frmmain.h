#pragma once

#include <QMainWindow>
#include <QMessageBox>

#include <functional>
#include <memory>

class QMdiArea;
class TAppStartup;

// The multiple-document main window.
class TfrmMain : public QMainWindow
{
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;

  QMdiArea *MdiArea() const { return FMdiArea; }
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

  QMdiArea *FMdiArea = nullptr;
  std::unique_ptr<TAppStartup> FStartup;
  bool FShown = false;
};
