#pragma once

#include "docwindows/kzbvexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// "Eksportowanie KZBV/VDZI XML": the values of one document's laboratory
// billing file, the target folder, and one VAT rate forced on every line.
// Closes with mrOk, mrCancel (stop the run) or mrIgnore (skip the document).
class TfrmKZBV_VDZI_XML_Export : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmKZBV_VDZI_XML_Export(QWidget *parent = nullptr);

  QLineEdit *edtPath, *edtFileName, *edtLaborID, *edtCenaNEM, *edtWartoscNEM, *edtNumerZlecenia;
  QComboBox *cmbRegion, *cmbStawka;
  QCheckBox *cbxForceDiffVat;
  QPushButton *btnPath, *btnOK, *btnCancel, *btnSkip;

  // The values shown, and read back.
  void SetParams(const TKzbvExport::TParams &P);
  TKzbvExport::TParams Params() const;
  // The chosen rate; false when none is to be forced.
  bool ForcedRate(Currency &Stawka) const;
  // Fills the rate list, keeping the entry chosen before.
  void PrepareStawki();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void ChooseFolder();
};
