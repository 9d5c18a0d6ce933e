#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TSettings;
class TVariableList;

// The program's settings dialog over DbMain, RegMain and the older settings
// object. Without an open database only the older settings object is shown
// and saved.
class TfrmSettings : public QDialog
{
  Q_OBJECT
public:
  explicit TfrmSettings(QWidget *parent = nullptr);

  // Where a control's value lives.
  enum class TStore { DbMain, RegMain, Old };
  enum class TKind { Bool, BoolInverted, Int, String, Color, Margin };
  struct TBinding
  {
    QWidget *Control;
    TStore Store;
    QString Key; // list key, or the older object's field name
    TKind Kind;
    // The older object's field (one of them, by kind).
    bool TSettings::*OldBool = nullptr;
    int32_t TSettings::*OldInt = nullptr;
    QString TSettings::*OldString = nullptr;
    int MarginIndex = -1;
  };
  const std::vector<TBinding> &Bindings() const { return FBindings; }
  QWidget *Control(const QString &Key) const;

  void LoadValues();
  // Writes the controls to the stores. A number outside its field's range
  // (unless it is the stored one, left as it was), an SMTP port that does
  // not read, or a password that cannot be protected stops the save with a
  // message naming the field before anything is written; false then.
  bool SaveValues();
  // The first such refusal and its field; empty when the values may be saved.
  QString InputError(QWidget *&Field) const;

  bool HasDatabase() const { return FDb != nullptr; }
  QTabWidget *Pages() const { return FPages; }
  QComboBox *cmbKraj = nullptr, *cmbUrzad = nullptr;
  // Under the office: shown while the office in effect is one no JPK file takes.
  QLabel *lblUrzadJPK = nullptr;
  QLineEdit *edtSmtpPort = nullptr, *edtSmtpPass = nullptr;
  QCheckBox *chkSmtpTls = nullptr;
  QPushButton *btnOK = nullptr, *btnApply = nullptr, *btnCancel = nullptr;

  // The five colour sets of the looks page ("Standardowy", ...).
  void ApplyColorSet(int Index);

protected:
  void showEvent(QShowEvent *event) override;
  void done(int r) override;

private:
  QWidget *BuildSellerPage();
  QWidget *BuildDocumentPage();
  QWidget *BuildInterfacePage();
  QWidget *BuildDatabasePage();
  QWidget *BuildLooksPage();
  QWidget *BuildMailPage();
  void Bind(QWidget *c, TStore s, const QString &key, TKind k);
  void BindOld(QWidget *c, bool TSettings::*m, const char *name, bool inverted = false);
  void BindOld(QWidget *c, int32_t TSettings::*m, const char *name);
  void BindOld(QWidget *c, QString TSettings::*m, const char *name);
  // A control that cannot show its stored value (out of its range, or not of
  // its kind) keeps what it showed; a save leaves the stored value alone
  // until the user changes the control.
  void Shown(const TBinding &b, const QVariant &Stored);
  bool KeepStored(const TBinding &b) const;
  void UpdateDependencies();
  void UpdateOfficeWarning();
  void ConnectRules();
  void SetColor(QPushButton *b, int32_t color);
  // The graphic files' "...": a picture chosen and copied into the data folder.
  void ChoosePicture(QLineEdit *Field);

  TVariableList *FDb = nullptr;
  TVariableList *FReg = nullptr;
  TSettings *FOld = nullptr;
  QTabWidget *FPages = nullptr;
  std::vector<TBinding> FBindings;
  QHash<const QWidget *, QVariant> FUnshown; // what it showed instead
  QString FLoadedPass;
  QString FLoadedPort; // the SMTP port's text as loaded
  bool FCountryTouched = false, FOfficeTouched = false, FLoading = false;
  int FStoredOffice = 0;
  bool FShowShadows = false;
  int32_t FShadowColor = 0;
};
