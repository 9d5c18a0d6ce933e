/*
 * Shows three yes/no options as check boxes and keeps them in the settings object handed to the
 * constructor. Showing the dialog fills the boxes from that object; ending it with OK writes them
 * back and saves, while Cancel leaves the stored values alone. The window's bounds go through the
 * settings manager instead, and are stored on either way out.
 */
#include "core/ui/frmdbmsettings.h"

#include "core/regsettings.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// ReadSettings() and done() share these names; under a renamed key the value stored earlier would
// no longer be found.
const QString KAutoCreate = QStringLiteral("DbAutoCreate");
const QString KNotifyLost = QStringLiteral("DbNotifyLostConnection");
const QString KSequential = QStringLiteral("DbSequentialReading");
} // namespace

TfrmDBMSettings::TfrmDBMSettings(TRegSettings &RegMain, QWidget *parent)
    : QDialog(parent), FRegMain(RegMain)
{
  setObjectName(QStringLiteral("frmDBMSettings"));
  setWindowTitle(QStringLiteral("Ustawienia"));
  setModal(true);
  chkAutoCreate = new QCheckBox(QStringLiteral("Automatycznie utwórz nową bazę danych"), this);
  chkNotifyLostConnection =
      new QCheckBox(QStringLiteral("Powiadom o utracie dostępu do bazy danych"), this);
  chkSequentialReading = new QCheckBox(
      QStringLiteral("Sekwencyjne ładowanie danych (usprawnia pracę sieciowej bazy danych)"), this);
  // The user cannot change this box, yet it is read and written like the others, so OK puts back
  // the value that was read.
  chkSequentialReading->setEnabled(false);
  auto *ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  auto *cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(chkAutoCreate);
  layout->addWidget(chkNotifyLostConnection);
  layout->addWidget(chkSequentialReading);
  layout->addStretch();
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
}

void TfrmDBMSettings::showEvent(QShowEvent *event)
{
  ReadSettings();
  QDialog::showEvent(event);
}

void TfrmDBMSettings::ReadSettings()
{
  chkAutoCreate->setChecked(FRegMain.GetBoolean(KAutoCreate));
  chkNotifyLostConnection->setChecked(FRegMain.GetBoolean(KNotifyLost));
  chkSequentialReading->setChecked(FRegMain.GetBoolean(KSequential));
}

void TfrmDBMSettings::done(int r)
{
  // accept() and reject() both end here, so the result alone tells whether the boxes are to be
  // stored.
  if (r == QDialog::Accepted) {
    FRegMain.SetBoolean(KAutoCreate, chkAutoCreate->isChecked());
    FRegMain.SetBoolean(KNotifyLost, chkNotifyLostConnection->isChecked());
    FRegMain.SetBoolean(KSequential, chkSequentialReading->isChecked());
    FRegMain.Save();
  }
  // Kept outside the test above so that a cancelled dialog stores its bounds too.
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this, true);
  QDialog::done(r);
}
