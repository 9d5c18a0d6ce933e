#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TDokMagazynowy;
class TVariableList;
class TvrPreview;
class TvrReport;

// The print preview of a warehouse document: pages, zoom, printing and a
// PDF copy ("printprev.pdf" in the per-user data folder).
class TfrmStorageDokPrev : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmStorageDokPrev(QWidget *parent = nullptr);

  // Lays the document out and shows it modally; returns when closed.
  void ExecuteProject(TDokMagazynowy &Dok, TVariableList *DbMain);
  // Lays out and prepares without showing.
  void Prepare(TDokMagazynowy &Dok, TVariableList *DbMain);
  // Prints the prepared document into a PDF file; the file's name.
  QString SavePdf(const QString &Folder);

  TvrReport *Report;
  TvrPreview *Preview;
  QLabel *lblPage;
  QPushButton *btnFirst, *btnPrev, *btnNext, *btnLast, *btnPageWidth, *btnOnePage, *btnPrint,
      *btnPdf, *btnClose;

private:
  void ShowPage();
  void PrintExecute();
};
