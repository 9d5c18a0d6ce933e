/*
 * Collects the values for exporting one document as KZBV/VDZI XML and tells the caller by its
 * result code whether to export, skip the document or stop. SetParams fills the boxes and Params
 * reads them back as text, while the folder and the forced VAT rate are kept apart from them.
 * PrepareStawki has to fill the rate list before ForcedRate can return a rate. The two amounts are
 * checked when OK is pressed, so Params does no checking itself.
 */
#include "docwindows/ui/frmkzbvvdzixmlexport.h"

#include "core/ui/fieldbounds.h"
#include "core/ui/keepcombo.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/numberfield.h"
#include "shell/messagedlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

TfrmKZBV_VDZI_XML_Export::TfrmKZBV_VDZI_XML_Export(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("TfrmKZBV_VDZI_XML_Export"));
  setWindowTitle(QStringLiteral("Eksportowanie KZBV/VDZI XML"));
  auto edit = [this](const char *name) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  edtPath = edit("edtPath");
  edtFileName = edit("edtFileName");
  edtLaborID = edit("edtLaborID");
  edtCenaNEM = edit("edtCenaNEM");
  edtWartoscNEM = edit("edtWartoscNEM");
  SetNumberField(edtCenaNEM, 2); // the file states hundredths
  SetNumberField(edtWartoscNEM, 2);
  // Both amounts are bounded to 0 up to KMaxAmount with two decimals, the same precision that the
  // OK button checks.
  NameFieldValue(edtCenaNEM, QStringLiteral("eksport:CenaNEM"), 0, KMaxAmount, 2);
  NameFieldValue(edtWartoscNEM, QStringLiteral("eksport:WartoscNEM"), 0, KMaxAmount, 2);
  edtNumerZlecenia = edit("edtNumerZlecenia");
  cmbRegion = new QComboBox(this);
  cmbRegion->setObjectName(QStringLiteral("cmbRegion"));
  cmbRegion->addItems(TKzbvExport::Regions());
  // As many visible rows as there are regions, so the opened list needs no scrolling.
  cmbRegion->setMaxVisibleItems(int(TKzbvExport::Regions().size()));
  cmbStawka = new QComboBox(this);
  cmbStawka->setObjectName(QStringLiteral("cmbStawka"));
  cbxForceDiffVat = new QCheckBox(QStringLiteral("Wymuś zmianę stawki VAT w dokumencie na"), this);
  cbxForceDiffVat->setObjectName(QStringLiteral("cbxForceDiffVat"));
  // Ticked from the start, but ForcedRate still answers false until the rate list has a selected
  // item.
  cbxForceDiffVat->setChecked(true);
  btnPath = new QPushButton(QStringLiteral("..."), this);
  btnPath->setObjectName(QStringLiteral("btnPath"));
  btnPath->setAutoDefault(false);
  connect(btnPath, &QPushButton::clicked, this, &TfrmKZBV_VDZI_XML_Export::ChooseFolder);

  auto *grid = new QGridLayout;
  int row = 0;
  // Places a caption and its field on two successive grid rows, with an optional button beside the
  // field; row is captured by reference, so the calls must stay in the order of display.
  auto add = [this, grid, &row](const QString &label, QWidget *w, QWidget *extra = nullptr) {
    grid->addWidget(new QLabel(label, this), row++, 0, 1, 2);
    if (extra) {
      auto *line = new QHBoxLayout;
      line->addWidget(w, 1);
      line->addWidget(extra);
      grid->addLayout(line, row++, 0, 1, 2);
    } else {
      grid->addWidget(w, row++, 0, 1, 2);
    }
  };
  add(QStringLiteral("Ścieżka do folderu zapisu eksportowanych plików dokumentów"), edtPath,
      btnPath);
  add(QStringLiteral("Nazwa pliku"), edtFileName);
  add(QStringLiteral("Identyfikator sprzedawcy (Labor-ID)"), edtLaborID);
  add(QStringLiteral("Region (Abrechnungsbereich)"), cmbRegion);
  add(QStringLiteral("Cena jednostkowa NEM"), edtCenaNEM);
  add(QStringLiteral("Wartość NEM"), edtWartoscNEM);
  add(QStringLiteral("Numer zlecenia (Auftragsnummer)"), edtNumerZlecenia);
  // After seven fields row stands at 14, and the tick box and the rate list share that row; a
  // field added below must advance it first.
  grid->addWidget(cbxForceDiffVat, row, 0);
  grid->addWidget(cmbStawka, row, 1);
  grid->setColumnStretch(0, 1);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
  btnSkip = new QPushButton(QStringLiteral("Pomiń"), this);
  btnOK->setDefault(true);
  btnCancel->setToolTip(QStringLiteral("Przerywa eksportowanie"));
  btnSkip->setToolTip(QStringLiteral("Pomija bieżący dokument"));
  // Keeps Enter on OK, even when the focus is on one of these two buttons.
  btnSkip->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  // The second amount is checked only after the first has passed, so one refusal at a time is
  // dealt with.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // Refused here, while what was typed is still in the dialog.
    if (CheckNumberField(edtCenaNEM, 2, QStringLiteral("Cena jednostkowa NEM"), windowTitle()) &&
        CheckNumberField(edtWartoscNEM, 2, QStringLiteral("Wartość NEM"), windowTitle()))
      done(mrOk);
  });
  // Closing by Esc also ends in a cancel, through QDialog::reject, so it needs no handler here.
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnSkip, &QPushButton::clicked, this, [this] { done(mrIgnore); });
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnSkip);
  auto *lay = new QVBoxLayout(this);
  lay->addLayout(grid);
  lay->addSpacing(8);
  lay->addLayout(buttons);
  // The dialog cannot be resized by hand; its size follows the layout, which the path box's
  // minimum width of 420 pixels widens.
  lay->setSizeConstraint(QLayout::SetFixedSize);
  edtPath->setMinimumWidth(420);
}

// Leaves the folder, the tick and the rate alone, so a dialog filled again for another document
// keeps them.
void TfrmKZBV_VDZI_XML_Export::SetParams(const TKzbvExport::TParams &P)
{
  edtFileName->setText(P.FileName);
  edtLaborID->setText(P.LaborID);
  // A region the list lacks (another version's) is kept as it was stored;
  // none stored yet: the first.
  SelectKeeping(cmbRegion, P.Region.isEmpty() ? 0 : cmbRegion->findText(P.Region), P.Region);
  edtCenaNEM->setText(P.CenaNEM);
  edtWartoscNEM->setText(P.WartoscNEM);
  edtNumerZlecenia->setText(P.NumerZlecenia);
}

// The amounts are returned as they stand in the boxes, without conversion to numbers. The region
// is the shown text, not an index, so a kept region that the list lacks is returned too.
TKzbvExport::TParams TfrmKZBV_VDZI_XML_Export::Params() const
{
  TKzbvExport::TParams p;
  p.FileName = edtFileName->text();
  p.LaborID = edtLaborID->text();
  p.Region = cmbRegion->currentText();
  p.CenaNEM = edtCenaNEM->text();
  p.WartoscNEM = edtWartoscNEM->text();
  p.NumerZlecenia = edtNumerZlecenia->text();
  return p;
}

// Writes Stawka only when it returns true; otherwise the caller's variable keeps its value.
bool TfrmKZBV_VDZI_XML_Export::ForcedRate(Currency &Stawka) const
{
  if (!cbxForceDiffVat->isChecked() || cmbStawka->currentIndex() < 0)
    return false;
  Stawka = TfrmStawki::ItemIndexToStawka(cmbStawka, cmbStawka->currentIndex());
  return true;
}

void TfrmKZBV_VDZI_XML_Export::PrepareStawki()
{
  // The rate chosen before, not the item at its place: the refilled list
  // may order or offer the rates otherwise.
  const bool chosen = cmbStawka->currentIndex() >= 0;
  // Has to be read before the refill, which replaces the items the index points at. With nothing
  // selected the index is -1, and the value is then not used.
  const Currency was = TfrmStawki::ItemIndexToStawka(cmbStawka, cmbStawka->currentIndex());
  TfrmStawki::PrepareStawkaCombo(cmbStawka, false, 0);
  if (chosen)
    TfrmStawki::SelectStawkaKeeping(cmbStawka, was);
  else
    cmbStawka->setCurrentIndex(cmbStawka->count() > 0 ? 0 : -1);
}

void TfrmKZBV_VDZI_XML_Export::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  // Over the main window, whichever window opened it.
  QWidget *p = parentWidget();
  // Climbs to the topmost parent: for a dialog opened from a document window that belongs to the
  // main window, it stops at the main window.
  while (p && p->parentWidget())
    p = p->parentWidget();
  if (p)
    move(p->geometry().center() - rect().center());
}

// Starts at the desktop each time, whatever folder the box already names.
void TfrmKZBV_VDZI_XML_Export::ChooseFolder()
{
  const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // Cancelling returns an empty string, and the folder chosen before then stays.
  const QString dir = QFileDialog::getExistingDirectory(this, QString(), start);
  if (!dir.isEmpty())
    edtPath->setText(dir);
}
