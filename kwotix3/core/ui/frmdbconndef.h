#pragma once

#include "core/anydacmodule.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The connection definition window: the engine, the file or server settings,
// and the connection test that closes the window only when it succeeds (and
// can create a missing database on the way).
class TfrmDBConnDef : public QDialog
{
public:
  explicit TfrmDBConnDef(TAnyDacModule &Module, QWidget *parent = nullptr);
  ~TfrmDBConnDef() override;

  // The edited definition's position among the definitions; -1 for a new one.
  int SelectedConnDefIndex = -1;
  TDbConnection ADConnTest{QStringLiteral("ADConnTest")};

  // Fills the window for SelectedConnDefIndex (run when it is shown).
  void Prepare();
  // Writes the window's values into a definition; AskForDb lets the window
  // ask about a missing file or database (and test against the server).
  // The stored password of an edited definition stays unless the password
  // field was edited.
  void AssignDataToConnDef(TDbConnDef &AConnDef, bool AskForDb);
  const TDriverLink *SelectedDriver() const;
  // Raises with the reason when no connection can be made.
  void TestConnection();
  bool PasswordEdited() const { return FPasswordEdited; }

  // The file chooser (tests answer it): start folder and file name in, the
  // chosen path or empty out.
  std::function<QString(const QString &StartFolder, const QString &FileName)> ChooseFile;

  QComboBox *cbxDriver;
  QPushButton *btnDriverInfo;
  QGroupBox *grpSettings;
  QStackedWidget *pgcSettings;
  QLineEdit *edtFile;
  QPushButton *btnBrowse;
  QLineEdit *edtDatabase;
  QComboBox *cbxServer;
  QSpinBox *edtPort;
  QLineEdit *edtUser;
  QLineEdit *edtPassword;
  QLabel *lblInstallMariaDb;
  QPushButton *btnOK, *btnCancel;

  void done(int r) override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void DriverChange();
  void Browse();
  const TDbConnDef *EditedDef() const;
  void AssignServerDatabase(TDbConnDef &AConnDef);
  TAnyDacModule &FModule;
  bool FPasswordEdited = false;
  bool FPrepared = false;
};
