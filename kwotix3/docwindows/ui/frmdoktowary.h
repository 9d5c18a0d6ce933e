#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QTreeWidget;
class QToolBar;
class TDokument;
class TfrmDokPoz;
class TfrmMain;
class TVrReportDokForm;

// "Towary umieszczone w dokumencie": the goods lines (or an accounting
// note's positions) of the active document window, a modeless tool window
// that follows the active window.
class TfrmDokTowary : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmDokTowary(QWidget *parent = nullptr);

  // Rebuilds the list from the active window's document and selects Index.
  void RefreshData(int Index);
  // Adds a line (or position) to a window's document through the editor;
  // also the document window's "D&odaj towar", without the list shown.
  void AddToWindow(TVrReportDokForm *Window);
  void actAddExecute();
  void actEditExecute();
  void actDeleteExecute();
  void actCloneExecute();
  void actUpExecute();
  void actDownExecute();
  void actImportExecute();
  // Appends the lines of a CSV file to the active document, then rebuilds
  // its preview and the list; a failure is shown.
  void ImportCsv(const QString &FileName);
  void UpdateActions();
  int Selected() const;

  // The active document window (set by the registration).
  static std::function<TVrReportDokForm *()> &ActiveDokWindow();
  // Asks for the CSV file (caption, folder); empty: cancelled.
  static std::function<QString(QWidget *, const QString &Dir)> &OpenCsvFileName();

  QTreeWidget *lvTowary;
  QToolBar *tbrMain;
  QAction *actEdit, *actAdd, *actDelete, *actClone, *actUp, *actDown, *actImport, *actHelp,
      *actClose;
  TfrmDokPoz *Poz() const { return FPoz; }

public slots:
  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  TDokument *ActiveDok() const;
  void Rebuild(TVrReportDokForm *w, int Index);

  TfrmDokPoz *FPoz;
};

// The one lines list of the program (made on first use).
TfrmDokTowary *DokTowaryWindow(QWidget *Parent = nullptr);

// Puts the lines list and the line editor on the document windows' actions
// ("D&odaj towar", "&Towary") and on the main window's refresh and close of
// the document tool windows.
void RegisterDokLineWindows(TfrmMain &Main);
