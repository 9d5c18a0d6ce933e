/*
 * Shows the program's settings on six tabs and writes them back to the older settings object, the
 * database's settings list and a registry list used only with a database. The page builders record
 * in FBindings which control belongs to which key or older member, and loading and saving both
 * walk that table. Country, tax office, SMTP port and password stay outside it and are handled
 * separately. Loading notes controls that cannot reproduce their stored value, so a save leaves
 * such values alone until they are edited. All pages must exist before the rules are connected and
 * the values loaded.
 */
#include "shell/ui/frmsettings.h"

#include "core/columnbounds.h"
#include "core/datetimeconv.h"
#include "core/dbsettingsmanager.h"
#include "core/exception.h"
#include "core/helpers.h"
#include "core/pathtool.h"
#include "core/settings.h"
#include "core/ui/fieldbounds.h"
#include "core/ui/formbounds.h"
#include "core/ui/keepcombo.h"
#include "platform/secretbox.h"
#include "shell/messagedlg.h"
#include "shell/paymentforms.h"
#include "shell/picturefiles.h"
#include "shell/protectedsettings.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"

#include "shell/ui/windowplace.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

QCheckBox *Check(const QString &caption)
{
  return new QCheckBox(caption);
}

// A number field of the dialog's range [min, max], named by Caption in its
// messages. A stored value outside that range is shown as it is (the box
// takes it in) and kept unless the user changes it; a value the user sets
// must lie inside it.
template <class Box> Box *NumberBox(double min, double max, const QString &Caption)
{
  auto *s = new Box;
  s->setRange(min, max);
  // A box never shown nor set shows no text, which reads as no number:
  // step it once so that it shows its value.
  s->setValue(max);
  s->setValue(min);
  // The dialog's own limits are kept as properties because ShowNumber may later widen the box's
  // range; NumberError checks against these, not against the range.
  s->setProperty("kwMin", min);
  s->setProperty("kwMax", max);
  s->setProperty("kwCaption", Caption);
  return s;
}
// A box of a setting kept with four decimals: it takes them all, and shows
// a value without the zeros after it ("15", "12,5").
class TDecimalsBox : public QDoubleSpinBox
{
public:
  TDecimalsBox() { setDecimals(4); }
  QString textFromValue(double Value) const override
  {
    QString t = QDoubleSpinBox::textFromValue(Value);
    const QString point = locale().decimalPoint();
    // Works on the formatted text: "12,5000" becomes "12,5", and "15,0000" becomes "15," and then
    // "15". Without the test for a decimal point a text such as "100" would lose its zeros and
    // read "1".
    if (t.contains(point)) {
      while (t.endsWith(u'0'))
        t.chop(1);
      if (t.endsWith(point))
        t.chop(point.size());
    }
    return t;
  }
};

QSpinBox *Spin(int min, int max, const QString &Caption)
{
  return NumberBox<QSpinBox>(min, max, Caption);
}

// Reads either kind of spin box as a double, which holds every int exactly, so range checks and
// comparisons need one path only. A null pointer or another widget gives 0.
double NumberOf(const QAbstractSpinBox *w)
{
  if (auto *s = qobject_cast<const QSpinBox *>(w))
    return s->value();
  if (auto *d = qobject_cast<const QDoubleSpinBox *>(w))
    return d->value();
  return 0;
}

// Shows a stored number in a box made by NumberBox, whatever its range.
void ShowNumber(QAbstractSpinBox *w, double v)
{
  // The range is stretched to take in the stored value, since setValue would otherwise clamp it. A
  // logo width limited to 10-120 but stored as 200 gets the range 10-200 and shows 200; a stored
  // 50 leaves the range at 10-120.
  const double min = std::min(w->property("kwMin").toDouble(), v);
  const double max = std::max(w->property("kwMax").toDouble(), v);
  if (auto *s = qobject_cast<QSpinBox *>(w)) {
    s->setRange(int(min), int(max));
    s->setValue(int(v));
  } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
    d->setRange(min, max);
    d->setValue(v);
  }
  // What it shows of the stored value: unchanged, it is never refused.
  w->setProperty("kwLoaded", NumberOf(w));
}

// Empty when the box holds what it may be saved with: a number of the
// dialog's range, or the stored one left as it was; else the Polish refusal
// naming the field.
QString NumberError(const QAbstractSpinBox *w)
{
  // Only NumberBox sets a caption, so a spin box made any other way passes unchecked.
  const QString caption = w->property("kwCaption").toString();
  if (caption.isEmpty())
    return QString();
  // Tested before the value is read, because a box with empty or half-typed text still returns a
  // number from value().
  if (!w->hasAcceptableInput())
    return QStringLiteral("Pole \"%1\" nie zawiera liczby.").arg(caption);
  const double v = NumberOf(w);
  const QVariant loaded = w->property("kwLoaded");
  // The comparison is with what the box showed after loading, not with the stored number, so
  // rounding in the box does not count as a change. With a logo width stored as 200, leaving 200
  // passes, while 150 fits the widened box and is still refused for being above 120.
  if (loaded.isValid() && loaded.toDouble() == v)
    return QString();
  const double min = w->property("kwMin").toDouble(), max = w->property("kwMax").toDouble();
  if (v >= min && v <= max)
    return QString();
  return QStringLiteral("Pole \"%1\" przyjmuje wartości od %2 do %3.")
      .arg(caption, QLocale(QLocale::Polish).toString(min, 'f', 0),
           QLocale(QLocale::Polish).toString(max, 'f', 0));
}

QComboBox *Choice(const QStringList &items)
{
  auto *c = new QComboBox;
  c->addItems(items);
  return c;
}

QPlainTextEdit *Memo()
{
  auto *m = new QPlainTextEdit;
  m->setMaximumHeight(64);
  // Otherwise Tab would put a tab character into the text instead of moving to the next field.
  m->setTabChangesFocus(true);
  return m;
}

// Windows colour values hold red in the low byte.
QColor ColorOf(int32_t c)
{
  // Takes only the low 24 bits; whatever lies above them is ignored.
  return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}
// The inverse of ColorOf; the alpha channel is dropped. Red 0, green 32, blue 143 gives 0x8F2000,
// which ColorOf splits back into the same three parts.
int32_t ValueOf(const QColor &c)
{
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}
int32_t Rgb(int r, int g, int b)
{
  return r | (g << 8) | (b << 16);
}

// The Set and Get helpers below find out the widget's type at run time, so one loop over the
// bindings can serve all controls. A widget of a type they do not handle is left alone by a setter
// and read as false, 0 or an empty string by a getter.
void SetBool(QWidget *w, bool v)
{
  if (auto *c = qobject_cast<QCheckBox *>(w))
    c->setChecked(v);
}
bool GetBool(QWidget *w)
{
  auto *c = qobject_cast<QCheckBox *>(w);
  return c && c->isChecked();
}
// Spin boxes go through ShowNumber rather than setValue, so a number outside the dialog's limits
// is shown instead of being clamped.
void SetInt(QWidget *w, int v)
{
  if (auto *s = qobject_cast<QSpinBox *>(w))
    ShowNumber(s, v);
  else if (auto *c = qobject_cast<QComboBox *>(w))
    SelectNumberKeeping(c, v);
}
int GetInt(QWidget *w)
{
  if (auto *s = qobject_cast<QSpinBox *>(w))
    return s->value();
  if (auto *c = qobject_cast<QComboBox *>(w))
    return NumberKeeping(c);
  return 0;
}
void SetString(QWidget *w, const QString &v)
{
  // QFontComboBox derives from QComboBox, so it has to be tested before the plain combo box, here
  // and in GetString. The last branch works only for an editable combo box, because setEditText
  // does nothing without an edit field.
  if (auto *e = qobject_cast<QLineEdit *>(w))
    e->setText(v);
  else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
    m->setPlainText(v);
  else if (auto *f = qobject_cast<QFontComboBox *>(w))
    f->setCurrentFont(QFont(v));
  else if (auto *c = qobject_cast<QComboBox *>(w))
    c->setEditText(v);
}
QString GetString(QWidget *w)
{
  if (auto *e = qobject_cast<QLineEdit *>(w))
    return e->text();
  if (auto *m = qobject_cast<QPlainTextEdit *>(w))
    return m->toPlainText();
  if (auto *f = qobject_cast<QFontComboBox *>(w))
    return f->currentFont().family();
  if (auto *c = qobject_cast<QComboBox *>(w))
    return c->currentText();
  return QString();
}

// What a control writes for its binding, in the stored form.
QVariant Written(const TfrmSettings::TBinding &b)
{
  using K = TfrmSettings::TKind;
  // Gives the value in its stored sense, so an inverted check box is flipped back here. Shown and
  // KeepStored can then compare it directly with what the store holds.
  switch (b.Kind) {
  case K::Bool:
    return GetBool(b.Control);
  case K::BoolInverted:
    return !GetBool(b.Control);
  case K::Int:
    return GetInt(b.Control);
  case K::String:
    return GetString(b.Control);
  case K::Margin:
    return NumberOf(qobject_cast<QAbstractSpinBox *>(b.Control));
  // Colours have no written form here. LoadValues never passes a colour to Shown, so KeepStored is
  // false for it and each save takes the colour from the button's property.
  case K::Color:
    break;
  }
  return QVariant();
}

// A setting's text as it is kept: a memo keeps its line breaks, a one-line
// field is read trimmed (the JPK header and the mail sender trim it), a
// file's or folder's name is kept as typed; none keeps what XML cannot hold.
QString SettingText(QWidget *w, const QString &key)
{
  // These keys sit in ordinary line edits, so the key is all that tells them from the fields that
  // get trimmed. A further path setting must be listed here, or blanks at the ends of its name
  // would be treated as in any one-line field.
  static const QStringList paths = {QStringLiteral("SprzedBGFileName"),
                                    QStringLiteral("SprzedLogoFileName"),
                                    QStringLiteral("KsefCertFolder")};
  const TColumnTextKind kind = paths.contains(key)                 ? TColumnTextKind::Exact
                               : qobject_cast<QPlainTextEdit *>(w) ? TColumnTextKind::Memo
                                                                   : TColumnTextKind::Line;
  return ColumnText(GetString(w), kind);
}

// A ready-made palette: the colours of the three buttons on the looks page, plus a shadow switch
// and shadow colour that have no control of their own.
struct TColorSet
{
  const char *Name;
  int32_t Lines, Fill, Text;
  bool Shadows;
  int32_t Shadow;
};
// The menu on the looks page and the index check in ApplyColorSet both count to 5, so adding or
// removing a row means changing them too.
const TColorSet KColorSets[] = {
    {"Standardowy", Rgb(0, 0, 0), Rgb(239, 239, 239), Rgb(0, 0, 0), false, Rgb(207, 207, 207)},
    {"Zielony", Rgb(0, 95, 0), Rgb(207, 239, 207), Rgb(0, 0, 0), true, Rgb(143, 175, 143)},
    {"Niebieski", Rgb(0, 32, 143), Rgb(207, 223, 255), Rgb(0, 0, 0), true, Rgb(143, 159, 191)},
    {"Czerwony", Rgb(127, 32, 0), Rgb(255, 216, 207), Rgb(0, 0, 0), true, Rgb(191, 159, 143)},
    {"Czarny", Rgb(0, 0, 0), Rgb(0, 0, 0), Rgb(255, 255, 255), false, Rgb(207, 207, 207)},
};

// The office code of the chosen item: a stored office the list lacks keeps
// its own code.
int ChosenOfficeCode(const QComboBox *Box)
{
  const int i = Box->currentIndex();
  // Rows that came from the office list are turned into codes by position, which is why LoadValues
  // must add them in the order of TaxOffices().
  return IsKeptItem(Box, i) ? Box->itemData(i).toInt() : TaxOfficeCode(i);
}

} // namespace

// Finds the stores first, since LoadValues and the enabling of controls depend on which of them
// exist, then builds the pages, connects the rules and loads the values. Either the database or
// the older settings object may be absent, and the dialog still opens.
TfrmSettings::TfrmSettings(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Ustawienia"));
  TDbSettingsManager *m = DbSettingsManager();
  FDb = m ? m->DbMain() : nullptr;
  FReg = FDb ? &m->RegMain() : nullptr; // the registry keys only with a database
  FOld = ProgramSettings();

  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("pgcSettings"));
  FPages->addTab(BuildSellerPage(), QStringLiteral("Sprzedawca"));
  FPages->addTab(BuildDocumentPage(), QStringLiteral("Dokument"));
  FPages->addTab(BuildInterfacePage(), QStringLiteral("Interfejs"));
  FPages->addTab(BuildDatabasePage(), QStringLiteral("Baza danych"));
  FPages->addTab(BuildLooksPage(), QStringLiteral("Wygląd"));
  FPages->addTab(BuildMailPage(), QStringLiteral("Poczta"));
  FPages->setCurrentIndex(0);
  // Depends on the tab order above: "Dokument" is the second page, so its index is 1. Moving the
  // tabs means changing this number.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) // "Dokument"
      Control(QStringLiteral("DokMiejsceWyst"))->setFocus();
  });

  auto *buttons = new QDialogButtonBox(this);
  btnOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  btnApply = buttons->addButton(QStringLiteral("&Zastosuj"), QDialogButtonBox::ApplyRole);
  btnCancel = buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
  // OK closes the dialog only after a successful save; after a refusal it stays open with the
  // user's entries intact. Apply runs the same save and never closes.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (SaveValues())
      accept();
  });
  connect(btnApply, &QPushButton::clicked, this, [this] { SaveValues(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *l = new QVBoxLayout(this);
  l->addWidget(FPages);
  l->addWidget(buttons);
  resize(760, 620);
  // The rules look their controls up by key and use them without a null check, so every page has
  // to be built by now. Loading comes last and sets off the rules that listen to toggled.
  ConnectRules();
  LoadValues();
}

// The dependencies listen to toggled, which also fires when code changes a box, so they follow
// loading too. The links between the currency boxes listen to clicked, which only a user's action
// sends, so a stored combination loads exactly as it is.
void TfrmSettings::ConnectRules()
{
  for (const char *k : {"SprzedVAT", "DokCurrEnableConvert"})
    connect(qobject_cast<QCheckBox *>(Control(QLatin1String(k))), &QCheckBox::toggled, this,
            &TfrmSettings::UpdateDependencies);
  auto headers = qobject_cast<QCheckBox *>(Control(QStringLiteral("DokCurrencyInHeaders")));
  // Ticking either conversion option also ticks the currency marks in the headers, and unticking
  // the headers clears both options again. SetBool sends no clicked signal, so the two rules
  // cannot set each other off.
  for (const char *k : {"DokCurrConvertAll", "DokCurrPLNOnlyVAT"}) {
    auto *c = qobject_cast<QCheckBox *>(Control(QLatin1String(k)));
    connect(c, &QCheckBox::clicked, headers, [headers](bool on) {
      if (on)
        headers->setChecked(true);
    });
  }
  connect(headers, &QCheckBox::clicked, this, [this](bool on) {
    if (!on)
      for (const char *k : {"DokCurrConvertAll", "DokCurrPLNOnlyVAT"})
        SetBool(Control(QLatin1String(k)), false);
  });
}

// Finds a control by its setting's key. The bindings are searched first and the first match wins,
// so keys must be unique; the four fields saved separately are not in that table and are named one
// by one. An unknown key gives nullptr, which most callers here do not expect.
QWidget *TfrmSettings::Control(const QString &Key) const
{
  for (const TBinding &b : FBindings)
    if (b.Key == Key)
      return b.Control;
  if (Key == QLatin1String("SprzedKodKraju"))
    return cmbKraj;
  if (Key == QLatin1String("SprzedUrzadSkarbowy"))
    return cmbUrzad;
  if (Key == QLatin1String("MailSMTPPort"))
    return edtSmtpPort;
  if (Key == QLatin1String("MailSMTPPass"))
    return edtSmtpPass;
  return nullptr;
}

// Ties a control to a key of the database or registry list and gives the widget the same object
// name. Bindings keep the order of these calls, so LoadValues fills the fields, and InputError
// checks them, in the order the pages were built.
void TfrmSettings::Bind(QWidget *c, TStore s, const QString &key, TKind k)
{
  c->setObjectName(key);
  FBindings.push_back({c, s, key, k});
}

// Ties a check box to a member of the older settings object through a pointer to member, which
// loading and saving later apply with FOld->*. The name serves for lookup and as the object name;
// no list is read under it. With inverted set, a ticked box stands for false in the object.
void TfrmSettings::BindOld(QWidget *c, bool TSettings::*m, const char *name, bool inverted)
{
  c->setObjectName(QLatin1String(name));
  TBinding b{c, TStore::Old, QLatin1String(name), inverted ? TKind::BoolInverted : TKind::Bool};
  b.OldBool = m;
  FBindings.push_back(b);
}
// The kind starts out as Int; the colour buttons use this overload too and then change their kind
// to Color.
void TfrmSettings::BindOld(QWidget *c, int32_t TSettings::*m, const char *name)
{
  c->setObjectName(QLatin1String(name));
  TBinding b{c, TStore::Old, QLatin1String(name), TKind::Int};
  b.OldInt = m;
  FBindings.push_back(b);
}
void TfrmSettings::BindOld(QWidget *c, QString TSettings::*m, const char *name)
{
  c->setObjectName(QLatin1String(name));
  TBinding b{c, TStore::Old, QLatin1String(name), TKind::String};
  b.OldString = m;
  FBindings.push_back(b);
}

QWidget *TfrmSettings::BuildSellerPage()
{
  auto *tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("pgcSprzedawca"));
  using S = TStore;
  using K = TKind;

  auto *basic = new QWidget;
  auto *f = new QFormLayout(basic);
  // Binds the control and places it in the form in one step. The widgets are made without a
  // parent; adding them to a layout hands them over to the page. A check box carries its own text,
  // so an empty caption lets it take the whole row.
  auto add = [this](QFormLayout *form, const QString &caption, QWidget *c, S s, const char *key,
                    K k) {
    Bind(c, s, QLatin1String(key), k);
    if (caption.isEmpty())
      form->addRow(c);
    else
      form->addRow(caption, c);
  };
  add(f, QStringLiteral("Wystawił"), new QLineEdit, S::DbMain, "SprzedWystawil", K::String);
  add(f, QStringLiteral("Nazwa (imię i nazwisko)"), Memo(), S::DbMain, "SprzedNazwa", K::String);
  add(f, QStringLiteral("Adres (siedziba)"), Memo(), S::DbMain, "SprzedAdres", K::String);
  add(f, QStringLiteral("Numer VAT / NIP"), new QLineEdit, S::DbMain, "SprzedNIP", K::String);
  add(f, QStringLiteral("Informacja o sprzedawcy"), Memo(), S::DbMain, "SprzedInfo", K::String);
  add(f, QString(), Check(QStringLiteral("Drukuj w dokumentach")), S::DbMain, "SprzedPrintInfo",
      K::Bool);
  // The setting and the box mean opposite things: a stored true leaves the exemption box unticked,
  // and ticking it stores false.
  add(f, QString(), Check(QStringLiteral("Zwolnienie z podatku VAT")), S::DbMain, "SprzedVAT",
      K::BoolInverted);
  add(f, QString(), Check(QStringLiteral("Mały podatnik (metoda kasowa)")), S::DbMain,
      "SprzedVATMP", K::Bool);
  cmbKraj = new QComboBox;
  cmbKraj->setObjectName(QStringLiteral("SprzedKodKraju"));
  for (const TCountry &c : Countries())
    cmbKraj->addItem(c.Text());
  cmbKraj->setCurrentIndex(CountryIndex(QStringLiteral("PL")));
  // Connected after Poland has been preselected, so that preselection does not count as a choice.
  // From here on, any change of the entry outside LoadValues marks the country to be written.
  connect(cmbKraj, &QComboBox::currentIndexChanged, this, [this] {
    if (!FLoading)
      FCountryTouched = true;
  });
  f->addRow(QStringLiteral("Kraj"), cmbKraj);
  add(f, QStringLiteral("Status podatnika"),
      Choice({QStringLiteral("bez statusu"), QStringLiteral("w likwidacji"),
              QStringLiteral("w restrukturyzacji"), QStringLiteral("w upadłości"),
              QStringLiteral("w spadku")}),
      S::DbMain, "SprzedStatus", K::Int);
  tabs->addTab(basic, QStringLiteral("Dane podstawowe"));

  auto *detail = new QWidget;
  auto *fd = new QFormLayout(detail);
  const std::pair<const char *, const char *> edits[] = {{"REGON", "SprzedRegon"},
                                                         {"Województwo", "SprzedWojewodztwo"},
                                                         {"Powiat", "SprzedPowiat"},
                                                         {"Gmina", "SprzedGmina"},
                                                         {"Ulica", "SprzedUlica"},
                                                         {"Numer domu", "SprzedNrDomu"},
                                                         {"Numer lokalu", "SprzedNrLokalu"},
                                                         {"Miejscowość", "SprzedMiejscowosc"},
                                                         {"Kod pocztowy", "SprzedKodPocztowy"},
                                                         {"Poczta", "SprzedPoczta"}};
  // The captions hold Polish letters in UTF-8 and need fromUtf8; the keys are plain ASCII, so
  // QLatin1String is enough for them.
  for (const auto &[caption, key] : edits)
    add(fd, QString::fromUtf8(caption), new QLineEdit, S::DbMain, key, K::String);
  cmbUrzad = new QComboBox;
  cmbUrzad->setObjectName(QStringLiteral("SprzedUrzadSkarbowy"));
  // UpdateOfficeWarning uses lblUrzadJPK, which is created only below. That works because the list
  // stays empty, and so sends no signal, until LoadValues fills it after all pages are built.
  connect(cmbUrzad, &QComboBox::currentIndexChanged, this, [this] {
    if (!FLoading)
      FOfficeTouched = true;
    UpdateOfficeWarning();
  });
  fd->addRow(QStringLiteral("Urząd skarbowy"), cmbUrzad);
  lblUrzadJPK = new QLabel;
  lblUrzadJPK->setObjectName(QStringLiteral("lblUrzadJPK"));
  lblUrzadJPK->setWordWrap(true);
  lblUrzadJPK->setStyleSheet(QStringLiteral("color: #b00000;"));
  lblUrzadJPK->setVisible(false);
  fd->addRow(QString(), lblUrzadJPK);
  tabs->addTab(detail, QStringLiteral("Szczegółowe"));

  // This page writes to two stores: whether KSeF is used and which invoices are held back go to
  // the database, while the way of signing in and the certificate folder go to the registry list.
  auto *ksef = new QWidget;
  auto *fk = new QFormLayout(ksef);
  add(fk, QString(), Check(QStringLiteral("Włącz komunikację z KSeF")), S::DbMain, "KsefEnable",
      K::Bool);
  add(fk, QString(), Check(QStringLiteral("Uwierzytelnij przy uruchamianiu programu")), S::RegMain,
      "KsefAUthAtStart", K::Bool);
  add(fk, QStringLiteral("Sposób uwierzytelniania"),
      Choice({QStringLiteral("Podpis elektroniczny"), QStringLiteral("Certyfikat KSeF")}),
      S::RegMain, "KsefAuthType", K::Int);
  add(fk, QString(), Check(QStringLiteral("Automatycznie użyj ostatnio wybranego certyfikatu ")),
      S::RegMain, "KsefAutoCertAuth", K::Bool);
  add(fk, QString(), Check(QStringLiteral("Wyloguj przy zamykaniu programu.")), S::RegMain,
      "KsefLogoutAtEnd", K::Bool);
  // The certificate window copies private-key files here and sends the user
  // to this page when it is not set.
  add(fk, QStringLiteral("Folder certyfikatów"), new QLineEdit, S::RegMain, "KsefCertFolder",
      K::String);
  auto *noSend = new QGroupBox(QStringLiteral("Nie wystawiaj faktur w KSeF, jeżeli:"));
  auto *fn = new QFormLayout(noSend);
  add(fn, QString(), Check(QStringLiteral("Brak identyfikatora (faktura dla osoby prywatnej)")),
      S::DbMain, "KsefDoNotSendNoId", K::Bool);
  add(fn, QString(), Check(QStringLiteral("Kontrahent z poza Unii Europejskiej")), S::DbMain,
      "KsefDoNotSendOutUE", K::Bool);
  add(fn, QString(), Check(QStringLiteral("Kontrahent z poza Polski")), S::DbMain,
      "KsefDoNotSendOutCountry", K::Bool);
  fk->addRow(noSend);
  tabs->addTab(ksef, QStringLiteral("KSeF"));

  auto *gfx = new QWidget;
  auto *fg = new QFormLayout(gfx);
  // Makes one row of a clear button, a path field and a choose button. Only the line edit is
  // bound, and the buttons merely change its text, so a picked or cleared picture reaches the
  // settings when the user saves.
  auto fileField = [&](const QString &caption, const char *key, QString TSettings::*old) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *clear = new QToolButton;
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Wyczyść"));
    auto *e = new QLineEdit;
    connect(clear, &QToolButton::clicked, e, &QLineEdit::clear);
    auto *choose = new QToolButton;
    choose->setObjectName(QLatin1String(key) + QStringLiteral("Choose"));
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Wybierz plik graficzny"));
    connect(choose, &QToolButton::clicked, this, [this, e] { ChoosePicture(e); });
    h->addWidget(clear);
    h->addWidget(e);
    h->addWidget(choose);
    Bind(e, S::DbMain, QLatin1String(key), K::String);
    // The field has two homes: the database setting when a database is open, and this member of
    // the older settings when none is. It must follow Bind directly, since back() is the binding
    // just added.
    FBindings.back().OldString = old;
    fg->addRow(caption, row);
  };
  fileField(QStringLiteral("Tło"), "SprzedBGFileName", &TSettings::BGFileName);
  fileField(QStringLiteral("Logo"), "SprzedLogoFileName", &TSettings::LogoFileName);
  // Narrower than the setting: a logo wider than 120 mm covers the heading
  // beside it on "Wzór 2" and runs past the 180 mm line of "Wzór 1"; one
  // under 10 mm does not read.
  auto *logoWidth = Spin(10, 120, QStringLiteral("Szerokość logo sprzedawcy [mm]"));
  Bind(logoWidth, S::DbMain, QStringLiteral("SprzedLogoWidth"), K::Int);
  NameFieldValue(logoWidth, QStringLiteral("ustawienie:SprzedLogoWidth"),
                 std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
                 QStringLiteral("a logo of 10 to 120 mm fits the printout's heading"));
  // As with the pictures, this is the place the width is read from and written to when there is no
  // database. It also keeps the box enabled then, because LoadValues disables database fields that
  // have no such text or number member.
  FBindings.back().OldInt = &TSettings::LogoWidth;
  fg->addRow(QStringLiteral("Szerokość logo sprzedawcy [mm]"), logoWidth);
  tabs->addTab(gfx, QStringLiteral("Grafika"));
  return tabs;
}

void TfrmSettings::ChoosePicture(QLineEdit *Field)
{
  // The dialog opens in the folder of the current picture. With an empty field, or when that
  // folder no longer exists, it opens in the documents folder.
  const QFileInfo current(Field->text());
  const QString start = !Field->text().isEmpty() && current.absoluteDir().exists()
                            ? current.absolutePath()
                            : PathTool().Documents();
  // The program's own dialog: it speaks Polish and behaves alike everywhere.
  const QString chosen =
      QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik graficzny"), start,
                                   PictureFileFilter(), nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty())
    return;
  try {
    // The field takes the path this call returns, which need not be the one chosen. If the call
    // throws, the assignment is never reached and the field keeps its old text.
    Field->setText(KeepPictureInDataFolder(chosen));
  } catch (const Exception &e) {
    MessageDlgs().bsMessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                               windowTitle());
  }
}

QWidget *TfrmSettings::BuildDocumentPage()
{
  auto *inner = new QWidget;
  auto *f = new QFormLayout(inner);
  using S = TStore;
  using K = TKind;
  auto add = [&](const QString &caption, QWidget *c, const char *key, K k) {
    Bind(c, S::DbMain, QLatin1String(key), k);
    if (caption.isEmpty())
      f->addRow(c);
    else
      f->addRow(caption, c);
  };
  add(QStringLiteral("Miejsce wystawienia"), new QLineEdit, "DokMiejsceWyst", K::String);
  auto *forms = new QComboBox;
  // Must stay editable: SetString shows the stored payment form through setEditText, so a form
  // that is not in the list can still be shown and typed.
  forms->setEditable(true);
  add(QStringLiteral("Forma płatności"), forms, "DokFormaPlatnosci", K::String);
  add(QString(), Check(QStringLiteral("Zapłacono całość")), "DokZaplaconoCalosc", K::Bool);
  // Days a new document's due date lies after its issue: as many as a
  // payment term of a contractor holds.
  const auto term = ColumnRange(QStringLiteral("kontrahent"), QStringLiteral("termin"));
  // No further than a document issued today can hold its due date (a
  // spin box holds an int, and a wider column is cut to it anyway).
  const double maxDays = double(QDate::currentDate().daysTo(kwdt::LastDocDate()));
  // The smaller of the two limits wins. If the column allowed 365 days and 20000 days were left to
  // the last date, the box would end at 365; if no column range were found, it would end at 20000.
  auto *termBox = Spin(0, int(term ? std::min(term->Max, maxDays) : maxDays),
                       QStringLiteral("Termin płatności"));
  NameFieldColumn(termBox, QStringLiteral("kontrahent"), QStringLiteral("termin"),
                  QStringLiteral("a due date lies after the issue: no term below 0 days, and "
                                 "none past the last day a document issued today holds"));
  add(QStringLiteral("Termin płatności"), termBox, "DokTerminPlatnosci", K::Int);
  add(QStringLiteral("Stała uwaga"), Memo(), "DokStalaUwaga", K::String);
  add(QString(), Check(QStringLiteral("Włącz przeliczanie")), "DokCurrEnableConvert", K::Bool);
  add(QString(), Check(QStringLiteral("Przelicz wszystkie kwoty")), "DokCurrConvertAll", K::Bool);
  add(QString(), Check(QStringLiteral("Podatek VAT tylko w PLN")), "DokCurrPLNOnlyVAT", K::Bool);
  add(QString(), Check(QStringLiteral("Oznaczenia walut w nagłówkach tabeli")),
      "DokCurrencyInHeaders", K::Bool);
  add(QString(), Check(QStringLiteral("Zawsze zaokrąglaj do drugiego miejsca po przecinku")),
      "DokCurrConvertForce2", K::Bool);
  // Each row becomes one check box, shown in this order, so a further yes/no setting of the
  // document needs only a row here. Such a box stores what its tick says, apart from the one key
  // singled out in the loop.
  const std::pair<const char *, const char *> flags[] = {
      {"DokShowNettoBrutto", "Pokazuj kolumny \"Wartość netto\" i \"Wartość brutto\" jednocześnie"},
      {"DokDontShowEmptyPKWIU", "Nie pokazuj kolumny PKWiU jeśli jest pusta"},
      {"DokShowSymbol", "Pokazuj kolumnę \"Symbol\""},
      {"DokShowWZ", "Pokazuj kolumnę \"WZ\""},
      {"DokShowKwotaSlownie", "Pokazuj kwotę słownie"},
      {"DokShowUwagiWord", "Pokazuj słowo \"Uwagi\" gdy wprowadzone zostały uwagi"},
      {"DokOrigCopyOff", "Wyłącz napis \"oryginał/kopia\" na fakturach do 2012 roku"},
      {"DokOrigCopyOff2013", "Wyłącz napis \"oryginał/kopia\" na fakturach od 2013 roku"},
      {"DokDataZakDostSwitch", "Pokazuj \"Data zakończ. dostawy...\" zamiast \"Data sprzedaży\""},
      {"DokDataZakDostAlwaysVisible",
       "Ukrywaj datę zakończenia dostawy gdy jest równa dacie wystawienia"},
      {"DokHideCurrencyInfoIfPLN", "Ukrywaj w nagłówku informację o walucie gdy wybrano PLN"},
      {"DokShowKorDwaPodsumowania", "Faktury korygujące zawierają dwie tabele podsumowujące"},
      {"DokAlwaysShowSignatures", "Zawsze pokazuj pola na podpisy"},
      {"DokShowKwotixFooter", "Pokazuj stopkę programu Kwotix"},
      {"DokParagonBezNabywcy", "Paragon bez danych nabywcy"},
      {"DokKodKrajuWAdresie", "Pokazuj kod kraju w adresach"},
  };
  auto *box = new QGroupBox;
  auto *bl = new QVBoxLayout(box);
  for (const auto &[key, caption] : flags) {
    QCheckBox *c = Check(QString::fromUtf8(caption));
    // This key stands for "always visible" while its caption offers to hide the date, so the box
    // is inverted: ticked stores false, unticked stores true.
    Bind(c, S::DbMain, QLatin1String(key),
         QLatin1String(key) == QLatin1String("DokDataZakDostAlwaysVisible") ? K::BoolInverted
                                                                            : K::Bool);
    bl->addWidget(c);
  }
  f->addRow(box);
  auto *scroll = new QScrollArea;
  // Lets the form take the width of the visible area; otherwise it would keep its own preferred
  // size inside the scroll area.
  scroll->setWidgetResizable(true);
  scroll->setWidget(inner);
  return scroll;
}

QWidget *TfrmSettings::BuildInterfacePage()
{
  auto *w = new QWidget;
  auto *f = new QFormLayout(w);
  auto *dbl = Choice({QStringLiteral("dodaje nowy towar"),
                      QStringLiteral("otwiera \"Towary umieszczone w dokumencie\""),
                      QStringLiteral("otwiera \"Dane dokumentu\"")});
  Bind(dbl, TStore::DbMain, QStringLiteral("ItfDocDblClick"), TKind::Int);
  f->addRow(QStringLiteral("Podwójne kliknięcie na otwartym dokumencie..."), dbl);
  // Unlike the document flags, these all mean the same in the caption and in the store, so none is
  // inverted.
  const std::pair<const char *, const char *> flags[] = {
      {"ItfAllowForeignCurrency", "Korzystaj z obcych walut"},
      {"ItfAllowForeignLanguage", "Korzystaj z obcych języków"},
      {"ItfAutoCreateNewDok", "Po uruchomieniu otwórz nowy dokument"},
      {"ItfAutoCloseMadeDok", "Zamykaj dokument po jego wystawieniu"},
      {"ItfShowDokTypeColors", "Koloruj wiersze w tabeli dokumentów według rodzaju"}};
  for (const auto &[key, caption] : flags) {
    QCheckBox *c = Check(QString::fromUtf8(caption));
    Bind(c, TStore::DbMain, QLatin1String(key), TKind::Bool);
    f->addRow(c);
  }
  return w;
}

QWidget *TfrmSettings::BuildDatabasePage()
{
  auto *w = new QWidget;
  auto *f = new QFormLayout(w);
  // These options live in the older settings object, so they can be edited without a database. The
  // storage switch at the end of the page belongs to the database and is disabled when there is
  // none.
  auto old = [&](QCheckBox *c, bool TSettings::*m, const char *name) {
    BindOld(c, m, name);
    f->addRow(c);
  };
  old(Check(QStringLiteral("Automatycznie umieszczaj nowego kontrahenta w bazie")),
      &TSettings::AutoAddKontrahent, "AutoAddKontrahent");
  old(Check(QStringLiteral("Automatycznie umieszczaj nowy towar w bazie")),
      &TSettings::AutoAddTowar, "AutoAddTowar");
  old(Check(QStringLiteral(
          "Automatycznie umieszczaj w bazie nowe jednostki miar, formy płatności i waluty")),
      &TSettings::AutoAddOther, "AutoAddOther");
  old(Check(QStringLiteral("Automatycznie utwórz nową bazę danych")), &TSettings::AutoCreateDB,
      "AutoCreateDB");
  old(Check(QStringLiteral("Powiadom o utracie dostępu do bazy danych")),
      &TSettings::NotifyIncorrectDBPath, "NotifyIncorrectDBPath");
  const QString intervalCaption = QStringLiteral("Interwał (co ile dni wykonać kopię zapasową)");
  auto *interval = Spin(0, std::numeric_limits<int32_t>::max(), intervalCaption);
  // The suffix is display text only; value() and the saved number do not include it.
  interval->setSuffix(QStringLiteral("  (0 aby wyłączyć)"));
  BindOld(interval, &TSettings::DbfRestrInterval, "DbfRestrInterval");
  NameFieldValue(interval, QStringLiteral("ustawienie:DbfRestrInterval"),
                 std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
                 QStringLiteral("days between backups: 0 turns them off, none below"));
  f->addRow(intervalCaption, interval);
  old(Check(QStringLiteral("Wykonuj kopie automatycznie (nie pytając)")),
      &TSettings::DoNotAskForDbfRestructure, "DoNotAskForDbfRestructure");
  QCheckBox *storage = Check(QStringLiteral("Włącz magazyn"));
  Bind(storage, TStore::DbMain, QStringLiteral("DbEnableStorage"), TKind::Bool);
  f->addRow(storage);
  return w;
}

// The "color" property is the button's actual value, read by the colour dialog and by SaveValues.
// The style sheet only makes it visible, so both have to be set together.
void TfrmSettings::SetColor(QPushButton *b, int32_t color)
{
  b->setProperty("color", color);
  b->setStyleSheet(QStringLiteral("background-color: %1;").arg(ColorOf(color).name()));
}

QWidget *TfrmSettings::BuildLooksPage()
{
  auto *w = new QWidget;
  auto *f = new QFormLayout(w);
  auto *tmpl = Choice({QStringLiteral("Wzór 1"), QStringLiteral("Wzór 2")});
  BindOld(tmpl, &TSettings::DocTemplate, "DocTemplate");
  f->addRow(QStringLiteral("Wzór dokumentu"), tmpl);
  // Narrower than the setting: the printout's dozen parts with more than
  // 25 mm between each no longer leave a page room for its lines.
  auto *dist = Spin(0, 25, QStringLiteral("Odstęp w pionie pomiędzy elementami dokumentu"));
  BindOld(dist, &TSettings::ElementsDist, "ElementsDist");
  NameFieldValue(dist, QStringLiteral("ustawienie:ElementsDist"),
                 std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0,
                 QStringLiteral("past 25 mm between parts a page leaves no room for its lines"));
  f->addRow(QStringLiteral("Odstęp w pionie pomiędzy\nelementami dokumentu"), dist);
  auto *pages =
      Choice({QStringLiteral("W nagłówku"), QStringLiteral("W stopce"), QStringLiteral("Brak")});
  BindOld(pages, &TSettings::PageNumbering, "PageNumbering");
  f->addRow(QStringLiteral("Numeracja stron:"), pages);
  auto *env = Check(QStringLiteral("Wydruk dopas. do koperty \"z okienkiem\""));
  BindOld(env, &TSettings::EnvelopePrint, "EnvelopePrint");
  f->addRow(env);
  auto *trans =
      Choice({QStringLiteral("Najpierw po polsku"), QStringLiteral("Najpierw w języku obcym")});
  BindOld(trans, &TSettings::TranslationLayout, "TranslationLayout");
  f->addRow(QStringLiteral("Układ dokumentu dwujęzycznego"), trans);
  auto *frame = Check(QStringLiteral("Drukuj ramkę wokół logo"));
  BindOld(frame, &TSettings::FrameOverLogo, "FrameOverLogo");
  f->addRow(frame);
  auto *align =
      Choice({QStringLiteral("Na górze"), QStringLiteral("Na środku"), QStringLiteral("Na dole")});
  BindOld(align, &TSettings::RowAlignment, "RowAlignment");
  f->addRow(QStringLiteral("Wyrównanie wierszy tabeli"), align);
  auto *hdr = Check(QStringLiteral("Nagłówek na pierwszej stronie"));
  BindOld(hdr, &TSettings::PageHeaderOnFirst, "PageHeaderOnFirst");
  f->addRow(hdr);
  auto *right = Check(QStringLiteral("Dane sprzedawcy po prawej stronie"));
  BindOld(right, &TSettings::SellerOnRight, "SellerOnRight");
  f->addRow(right);
  auto *sign = Check(QStringLiteral("Podpis wystawiającego  z prawej strony"));
  Bind(sign, TStore::DbMain, QStringLiteral("WyglWystawilZPrawej"), TKind::Bool);
  f->addRow(sign);

  auto *colors = new QGroupBox(QStringLiteral("Kolory"));
  auto *cl = new QFormLayout(colors);
  // Names, members and captions are paired by their position in the two arrays, so both must keep
  // the same order and length.
  const std::pair<const char *, int32_t TSettings::*> panels[] = {
      {"LinesColor", &TSettings::LinesColor},
      {"HdrFillColor", &TSettings::HdrFillColor},
      {"HdrTextColor", &TSettings::HdrTextColor}};
  const char *captions[] = {"Kolor linii", "Kolor nagłówków", "Kolor tekstu nagłówków"};
  for (int i = 0; i < 3; ++i) {
    auto *b = new QPushButton;
    b->setFixedWidth(60);
    BindOld(b, panels[i].second, panels[i].first);
    // BindOld has just set this to Int, but a push button is neither a spin box nor a combo box,
    // and GetInt would read 0 from it. The Color kind makes loading and saving use the button's
    // property instead.
    FBindings.back().Kind = TKind::Color;
    connect(b, &QPushButton::clicked, this, [this, b] {
      const QColor c = QColorDialog::getColor(ColorOf(b->property("color").toInt()), this);
      // A cancelled colour dialog returns an invalid colour, and the button then keeps the one it
      // has.
      if (c.isValid())
        SetColor(b, ValueOf(c));
    });
    cl->addRow(QString::fromUtf8(captions[i]), b);
  }
  auto *choose = new QPushButton(QStringLiteral("Wybierz"));
  choose->setObjectName(QStringLiteral("btnColorSets"));
  auto *menu = new QMenu(choose);
  for (int i = 0; i < 5; ++i)
    menu->addAction(QString::fromUtf8(KColorSets[i].Name), this, [this, i] { ApplyColorSet(i); });
  // popup returns at once instead of waiting for a choice; the point passed is the button's lower
  // left corner, so the menu opens right beneath it.
  connect(choose, &QPushButton::clicked, this,
          [choose, menu] { menu->popup(choose->mapToGlobal(QPoint(0, choose->height()))); });
  cl->addRow(choose);
  f->addRow(colors);

  auto *margins = new QGroupBox(QStringLiteral("Marginesy strony"));
  auto *ml = new QFormLayout(margins);
  // The numbers are places in the PageMargin array: 1 for the top and 3 for the bottom. Its other
  // entries have no field here, and a save leaves them unchanged.
  for (const auto &[caption, index] : {std::pair{"Góra", 1}, std::pair{"Dół", 3}}) {
    // Narrower than the setting: past 60 mm the page's header and footer
    // bands leave too little room, under 5 mm printers cut the print off.
    auto *s = NumberBox<TDecimalsBox>(
        5, 60, QStringLiteral("Marginesy strony: ") + QString::fromUtf8(caption));
    s->setObjectName(QStringLiteral("PageMargin%1").arg(index));
    NameFieldValue(s, QStringLiteral("ustawienie:PageMargin"), -1e9, 1e9, 4,
                   QStringLiteral("margins of 5 to 60 mm leave the page's bands their room and "
                                  "printers their edge"));
    // Put together by hand because the BindOld overloads take plain members, not one element of an
    // array. The margin is reached through MarginIndex, and the key serves only to find the
    // control.
    TBinding b{s, TStore::Old, s->objectName(), TKind::Margin};
    b.MarginIndex = index;
    FBindings.push_back(b);
    ml->addRow(QString::fromUtf8(caption), s);
  }
  f->addRow(margins);
  auto *font = new QGroupBox(QStringLiteral("Czcionka dokumentu"));
  auto *fl = new QFormLayout(font);
  auto *fonts = new QFontComboBox;
  fonts->setFontFilters(QFontComboBox::ScalableFonts);
  BindOld(fonts, &TSettings::FontName, "FontName");
  fl->addRow(fonts);
  // Narrower than the setting: the printout's table cells are sized for
  // base fonts of 5 to 15 points.
  auto *size = Spin(5, 15, QStringLiteral("Podstawowy rozmiar czcionki"));
  BindOld(size, &TSettings::FontSize, "FontSize");
  NameFieldValue(size, QStringLiteral("ustawienie:FontSize"), std::numeric_limits<int32_t>::min(),
                 std::numeric_limits<int32_t>::max(), 0,
                 QStringLiteral("the printout's cells are sized for base fonts of 5 to 15 points"));
  fl->addRow(QStringLiteral("Podstawowy rozmiar czcionki"), size);
  f->addRow(font);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(w);
  return scroll;
}

// Puts a palette on the three buttons and holds its shadow settings in members. Nothing is stored
// until SaveValues, so cancelling drops the choice. Index 1 ("Zielony"), for example, sets green
// lines, a pale green heading fill and black text, and turns shadows on. An index outside 0-4 is
// ignored.
void TfrmSettings::ApplyColorSet(int Index)
{
  if (Index < 0 || Index >= 5)
    return;
  const TColorSet &s = KColorSets[Index];
  SetColor(qobject_cast<QPushButton *>(Control(QStringLiteral("LinesColor"))), s.Lines);
  SetColor(qobject_cast<QPushButton *>(Control(QStringLiteral("HdrFillColor"))), s.Fill);
  SetColor(qobject_cast<QPushButton *>(Control(QStringLiteral("HdrTextColor"))), s.Text);
  FShowShadows = s.Shadows;
  FShadowColor = s.Shadow;
}

QWidget *TfrmSettings::BuildMailPage()
{
  auto *w = new QWidget;
  auto *f = new QFormLayout(w);
  auto *host = new QLineEdit;
  Bind(host, TStore::DbMain, QStringLiteral("MailSMTPHost"), TKind::String);
  f->addRow(QStringLiteral("Adres serwera SMTP"), host);
  // Kept out of FBindings because loading has to show whatever text is stored, while saving writes
  // a number and only if the text was changed.
  edtSmtpPort = new QLineEdit;
  edtSmtpPort->setObjectName(QStringLiteral("MailSMTPPort"));
  // Limits what can be typed, but setText bypasses it and an unfinished entry can stay in the
  // field, so InputError checks the port again before a save.
  edtSmtpPort->setValidator(new QIntValidator(1, 65535, edtSmtpPort));
  NameFieldValue(edtSmtpPort, QStringLiteral("ustawienie:MailSMTPPort"), 1, 65535);
  f->addRow(QStringLiteral("Numer portu serwera SMTP (587 / 465)"), edtSmtpPort);
  chkSmtpTls = Check(QStringLiteral("Bezpieczne połączenie z szyfrowaniem (SSL/TLS)"));
  Bind(chkSmtpTls, TStore::DbMain, QStringLiteral("MailSMTPUseTLS"), TKind::Bool);
  // A click (not loading) moves the port to the usual one of the choice.
  connect(chkSmtpTls, &QCheckBox::clicked, this, [this](bool on) {
    edtSmtpPort->setText(on ? QStringLiteral("465") : QStringLiteral("587"));
  });
  f->addRow(chkSmtpTls);
  auto *user = new QLineEdit;
  Bind(user, TStore::DbMain, QStringLiteral("MailSMTPUser"), TKind::String);
  f->addRow(QStringLiteral("Nazwa użytkownika"), user);
  edtSmtpPass = new QLineEdit;
  // Also kept out of FBindings: its stored form is protected, so it is opened when loading and
  // protected anew when saving.
  edtSmtpPass->setObjectName(QStringLiteral("MailSMTPPass"));
  edtSmtpPass->setEchoMode(QLineEdit::Password);
  f->addRow(QStringLiteral("Hasło użytkownika"), edtSmtpPass);
  auto *fromName = new QLineEdit;
  Bind(fromName, TStore::DbMain, QStringLiteral("MailFromName"), TKind::String);
  f->addRow(QStringLiteral("Nazwa nadawcy (dowolnie)"), fromName);
  auto *fromAddr = new QLineEdit;
  Bind(fromAddr, TStore::DbMain, QStringLiteral("MailFromAddr"), TKind::String);
  f->addRow(QStringLiteral("Twój adres e-mail"), fromAddr);
  return w;
}

// Brings dependent controls in line with the two boxes that govern them. A VAT-exempt seller
// cannot be a cash-method payer, so that box is cleared as well as disabled. The currency options
// are only disabled: they keep their ticks and are still saved.
void TfrmSettings::UpdateDependencies()
{
  auto *exempt = qobject_cast<QCheckBox *>(Control(QStringLiteral("SprzedVAT")));
  auto *mp = qobject_cast<QCheckBox *>(Control(QStringLiteral("SprzedVATMP")));
  if (exempt->isChecked())
    mp->setChecked(false);
  mp->setEnabled(!exempt->isChecked());
  const bool conv = GetBool(Control(QStringLiteral("DokCurrEnableConvert")));
  for (const char *k :
       {"DokCurrConvertAll", "DokCurrPLNOnlyVAT", "DokCurrencyInHeaders", "DokCurrConvertForce2"})
    Control(QLatin1String(k))->setEnabled(conv);
}

// The office a save keeps: the one chosen, else the stored one the list
// may not show.
void TfrmSettings::UpdateOfficeWarning()
{
  // With nothing selected and nothing touched, the stored code counts, because SaveValues would
  // leave it in place. Once the user has touched the list, its selection counts even if it is
  // empty.
  const int code =
      cmbUrzad->currentIndex() >= 0 || FOfficeTouched ? ChosenOfficeCode(cmbUrzad) : FStoredOffice;
  const QString why = TaxOfficeOutsideJPK(code);
  lblUrzadJPK->setText(why.isEmpty() ? QString()
                                     : why + QStringLiteral(" Pliki JPK_V7 i JPK_FA nie zostaną "
                                                            "z nim utworzone: wybierz urząd "
                                                            "skarbowy firmy."));
  lblUrzadJPK->setVisible(!why.isEmpty());
}

// Called right after a control has been filled. If the control would write something other than
// the stored value, that written form is remembered as a sign that the user has changed nothing
// yet. A margin stored as 12.34567 shows as 12.3457, so 12.3457 is noted and an untouched save
// leaves 12.34567 in place.
void TfrmSettings::Shown(const TBinding &b, const QVariant &Stored)
{
  if (const QVariant w = Written(b); w == Stored)
    FUnshown.remove(b.Control);
  else
    FUnshown.insert(b.Control, w);
}

// True while the control still writes exactly what was noted on loading. Editing it and putting
// the same value back therefore counts as unchanged too. A control without a note is never kept,
// so its value is written on each save.
bool TfrmSettings::KeepStored(const TBinding &b) const
{
  const auto i = FUnshown.constFind(b.Control);
  return i != FUnshown.constEnd() && *i == Written(b);
}

void TfrmSettings::LoadValues()
{
  // Stops the changes made below from marking the country or the tax office as touched by the
  // user.
  FLoading = true;
  FUnshown.clear();
  bool countryUnset = false;
  auto *forms = qobject_cast<QComboBox *>(Control(QStringLiteral("DokFormaPlatnosci")));
  forms->clear();
  // Filled before the bindings are read: clearing and refilling the list changes the text in the
  // edit field and would overwrite a stored payment form loaded earlier.
  forms->addItems(AllPaymentForms());
  FStoredOffice = 0;
  cmbUrzad->clear();
  for (const TTaxOffice &o : TaxOffices())
    cmbUrzad->addItem(o.Name);
  // Qt selects the first entry when an empty list is filled. Without this reset a seller with no
  // stored office would appear to have chosen the first one.
  cmbUrzad->setCurrentIndex(-1);

  for (const TBinding &b : FBindings) {
    // The older object's values first, also as the shown fallback of the
    // graphic files without a database.
    if (FOld && (b.Store == TStore::Old || !FDb)) {
      // Which member pointer is set decides how the value is read. Colours and plain numbers share
      // OldInt, so the colour test has to come before the number test; margins have no member
      // pointer and are recognised by their kind.
      if (b.OldBool) {
        SetBool(b.Control, b.Kind == TKind::BoolInverted ? !(FOld->*b.OldBool) : FOld->*b.OldBool);
        Shown(b, FOld->*b.OldBool);
      } else if (b.OldInt && b.Kind == TKind::Color) {
        SetColor(qobject_cast<QPushButton *>(b.Control), FOld->*b.OldInt);
      } else if (b.OldInt) {
        SetInt(b.Control, FOld->*b.OldInt);
        Shown(b, FOld->*b.OldInt);
      } else if (b.OldString) {
        SetString(b.Control, FOld->*b.OldString);
        Shown(b, FOld->*b.OldString);
      } else if (b.Kind == TKind::Margin) {
        ShowNumber(qobject_cast<QAbstractSpinBox *>(b.Control),
                   FOld->PageMargin[size_t(b.MarginIndex)]);
        Shown(b, FOld->PageMargin[size_t(b.MarginIndex)]);
      }
    }
    if (b.Store == TStore::Old)
      continue;
    TVariableList *list = b.Store == TStore::DbMain ? FDb : FReg;
    // A key that was never stored leaves the control as its page builder made it. No note is made
    // for it, so the next save writes that default.
    if (!list || !list->Exists(b.Key))
      continue;
    try {
      switch (b.Kind) {
      case TKind::Bool:
        SetBool(b.Control, list->GetBoolean(b.Key));
        Shown(b, list->GetBoolean(b.Key));
        break;
      case TKind::BoolInverted:
        SetBool(b.Control, !list->GetBoolean(b.Key));
        // Takes the stored value without flipping it, because Written already turns the inverted
        // box back into the stored sense.
        Shown(b, list->GetBoolean(b.Key));
        break;
      case TKind::Int:
        SetInt(b.Control, list->GetInteger(b.Key));
        Shown(b, list->GetInteger(b.Key));
        break;
      case TKind::String:
        SetString(b.Control, list->GetString(b.Key));
        Shown(b, list->GetString(b.Key));
        break;
      // Colours and margins exist only in the older settings object, so the lists have nothing to
      // offer for them.
      case TKind::Color:
      case TKind::Margin:
        break;
      }
    } catch (const std::exception &) {
      // A value edited from outside that does not convert: the control keeps
      // its default and the stored value is written only if it is changed.
      FUnshown.insert(b.Control, Written(b));
    }
  }
  // The shadow settings have no control; they are carried in members from here to SaveValues, and
  // only a palette choice changes them.
  if (FOld) {
    FShowShadows = FOld->ShowShadows;
    FShadowColor = FOld->ShadowColor;
  }
  if (FDb) {
    // A database that never had a country chosen shows Poland, as the list
    // offers it, and stores what it shows.
    countryUnset = !FDb->Exists(QStringLiteral("SprzedKodKraju")) ||
                   FDb->IsEmpty(QStringLiteral("SprzedKodKraju"));
    SelectCountryKeeping(cmbKraj, ShownSellerCountry(FDb));
    if (FDb->Exists(QStringLiteral("SprzedUrzadSkarbowy"))) {
      int code = 0;
      // If the stored code cannot be read it counts as 0, which leaves the office unselected; the
      // stored value stays until the user picks another.
      try {
        code = FDb->GetInteger(QStringLiteral("SprzedUrzadSkarbowy"));
      } catch (const std::exception &) {
      }
      FStoredOffice = code;
      // A code is shown with four digits when the list lacks it, so 202 reads "0202". A code of 0
      // or less has no row and no text.
      SelectKeeping(cmbUrzad, code > 0 ? TaxOfficeIndex(code) : -1,
                    code > 0 ? QStringLiteral("%1").arg(code, 4, 10, QChar(u'0')) : QString(),
                    code);
    }
    // Shown as stored, also a value the dialog would not take; written only
    // when changed.
    FLoadedPort = QStringLiteral("587");
    // If the stored port cannot be read, "587" is shown. FLoadedPort then holds the same text, so
    // a save without an edit does not replace what is stored.
    try {
      if (FDb->Exists(QStringLiteral("MailSMTPPort")) &&
          !FDb->IsEmpty(QStringLiteral("MailSMTPPort")))
        FLoadedPort = FDb->GetString(QStringLiteral("MailSMTPPort"));
    } catch (const std::exception &) {
    }
    edtSmtpPort->setText(FLoadedPort);
    try {
      FLoadedPass = GetProtectedString(*FDb, QStringLiteral("MailSMTPPass"));
    } catch (const std::exception &) {
      FLoadedPass.clear(); // the stored form cannot be opened here; kept unless retyped
    }
    edtSmtpPass->setText(FLoadedPass);
  }
  // Without a database only the older object's values can be edited.
  for (const TBinding &b : FBindings)
    if (b.Store != TStore::Old && !b.OldString && !b.OldInt)
      b.Control->setEnabled(FDb != nullptr);
  // These four are not in FBindings, so the loop above does not reach them. All of them are kept
  // in the database and mean nothing without one.
  for (QWidget *w : {static_cast<QWidget *>(cmbKraj), static_cast<QWidget *>(cmbUrzad),
                     static_cast<QWidget *>(edtSmtpPort), static_cast<QWidget *>(edtSmtpPass)})
    w->setEnabled(FDb != nullptr);
  Control(QStringLiteral("DbEnableStorage"))->setEnabled(FDb != nullptr);
  // Starting as touched makes the next save store the country shown, even if the user never opens
  // the list.
  FCountryTouched = countryUnset;
  FOfficeTouched = false;
  FLoading = false;
  // Needed although the list's own signal calls it too: no signal comes when the selection stays
  // empty, and the result depends on the touched flag set just above.
  UpdateOfficeWarning();
  // The toggled signals ran this during loading, possibly before the dependent boxes had their
  // stored values. For instance, SprzedVAT is loaded before SprzedVATMP, so only this last call
  // sees both.
  UpdateDependencies();
}

// Returns the first refusal and sets Field to the control at fault; an empty result leaves Field
// as it was. Disabled boxes are skipped, since the user could not correct them.
QString TfrmSettings::InputError(QWidget *&Field) const
{
  for (const TBinding &b : FBindings)
    if (auto *box = qobject_cast<QAbstractSpinBox *>(b.Control); box && box->isEnabled())
      if (const QString why = NumberError(box); !why.isEmpty()) {
        Field = box;
        return why;
      }
  // Checked only when the text differs from the loaded one, so an odd stored port does not block
  // saving the other settings. A changed port must be a whole number: empty text, "0" and "70000"
  // are all refused.
  if (FDb && edtSmtpPort->text().trimmed() != FLoadedPort.trimmed()) {
    bool ok = false;
    const int port = edtSmtpPort->text().trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) {
      Field = edtSmtpPort;
      return QStringLiteral("Pole \"Numer portu serwera SMTP\" przyjmuje liczby całkowite od 1 "
                            "do 65535 (zwykle 587 lub 465).");
    }
  }
  return QString();
}

// Runs in a fixed order: check the input, protect a new password, write the older settings, then
// the database and registry lists. The first two steps can refuse with a message and return false,
// and at that point no setting has been changed yet.
bool TfrmSettings::SaveValues()
{
  // Nothing is saved while a field holds what it may not be saved with.
  QWidget *field = nullptr;
  if (const QString why = InputError(field); !why.isEmpty()) {
    MessageDlgs().bsMessageDlg(why, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
    // The field's pages come to the front (a tab's page lies in its stack).
    for (QWidget *w = field; w && w != this; w = w->parentWidget())
      if (QWidget *stack = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
            tabs && tabs->indexOf(w) >= 0)
          tabs->setCurrentWidget(w);
    // Done after the walk above has brought both levels of tabs forward; the logo width, for
    // example, lies on "Grafika" inside "Sprzedawca". A field on a hidden page would get the focus
    // out of the user's sight.
    field->setFocus();
    return false;
  }
  // The password first: when it cannot be protected nothing is saved.
  QString protectedPass;
  bool passChanged = false;
  // An untouched password is not protected again. This also covers a stored one that could not be
  // opened: the field was loaded empty, and leaving it empty writes nothing.
  if (FDb && edtSmtpPass->text() != FLoadedPass) {
    passChanged = true;
    try {
      protectedPass = TSecretBox::Protect(edtSmtpPass->text());
    } catch (const ESecretBoxError &e) {
      MessageDlgs().bsMessageDlg(QStringLiteral("Nie można zapisać hasła serwera SMTP: ") +
                                     e.Message() +
                                     QStringLiteral("\r\nUstawienia nie zostały zapisane."),
                                 TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, windowTitle());
      return false;
    }
  }

  if (FOld) {
    for (const TBinding &b : FBindings) {
      if (b.Store != TStore::Old && FDb)
        continue; // the graphic files go to the database when there is one
      if (KeepStored(b))
        continue;
      // The control's value now goes into the store, so the note made on loading no longer
      // applies. Leaving it would make a later save skip this control if it came back to the noted
      // value.
      FUnshown.remove(b.Control);
      if (b.OldBool)
        FOld->*b.OldBool = b.Kind == TKind::BoolInverted ? !GetBool(b.Control) : GetBool(b.Control);
      else if (b.OldInt && b.Kind == TKind::Color)
        FOld->*b.OldInt = b.Control->property("color").toInt();
      else if (b.OldInt)
        FOld->*b.OldInt = GetInt(b.Control);
      else if (b.OldString)
        FOld->*b.OldString = GetString(b.Control);
      else if (b.Kind == TKind::Margin)
        FOld->PageMargin[size_t(b.MarginIndex)] =
            NumberOf(qobject_cast<QAbstractSpinBox *>(b.Control));
    }
    // Written whether or not a palette was picked; without one these are the values loaded from
    // the same object.
    FOld->ShowShadows = FShowShadows;
    FOld->ShadowColor = FShadowColor;
    FOld->SaveToRegistry();
  }
  // Without a database the older settings were all there was to save, and that counts as success.
  if (!FDb)
    return true;

  for (const TBinding &b : FBindings) {
    if (b.Store == TStore::Old || KeepStored(b))
      continue;
    FUnshown.remove(b.Control);
    // FReg can be used here without a check, because the constructor sets it whenever there is a
    // database.
    TVariableList &list = b.Store == TStore::DbMain ? *FDb : *FReg;
    switch (b.Kind) {
    case TKind::Bool:
      list.SetBoolean(b.Key, GetBool(b.Control));
      break;
    case TKind::BoolInverted:
      list.SetBoolean(b.Key, !GetBool(b.Control));
      break;
    case TKind::Int:
      list.SetInteger(b.Key, GetInt(b.Control));
      break;
    case TKind::String:
      // The text is brought to its stored form here and not while typing, so the field may go on
      // showing blanks that were not saved.
      list.SetString(b.Key, SettingText(b.Control, b.Key));
      break;
    case TKind::Color:
    // Already written to the older settings object above; the lists have no keys for them.
    case TKind::Margin:
      break;
    }
  }
  // A stored country or office the lists do not show stays as it is unless
  // the user picked another.
  if (FCountryTouched)
    FDb->SetString(
        QStringLiteral("SprzedKodKraju"),
        CountryCodeToStore(cmbKraj, FDb->Exists(QStringLiteral("SprzedKodKraju"))
                                        ? FDb->GetString(QStringLiteral("SprzedKodKraju"))
                                        : QString()));
  // Only a touched office is written, so a stored code the list cannot show survives any number of
  // saves.
  if (FOfficeTouched)
    FDb->SetInteger(QStringLiteral("SprzedUrzadSkarbowy"), ChosenOfficeCode(cmbUrzad));
  if (edtSmtpPort->text().trimmed() != FLoadedPort.trimmed()) {
    // InputError has already made sure that a changed text is a number from 1 to 65535, so the
    // conversion needs no check of its own.
    FDb->SetInteger(QStringLiteral("MailSMTPPort"), edtSmtpPort->text().trimmed().toInt());
    // Becomes the new reference, so another Apply does not write the port again unless it has
    // changed since.
    FLoadedPort = edtSmtpPort->text().trimmed();
  }
  if (passChanged) {
    // The store gets the protected form, while FLoadedPass keeps the plain text, because that is
    // what the field is compared with on the next save.
    FDb->SetString(QStringLiteral("MailSMTPPass"), protectedPass);
    FLoadedPass = edtSmtpPass->text();
  }
  // Both lists are saved only after all their values have been set, so a single Apply writes each
  // of them once.
  FDb->Save();
  FReg->Save();
  // The dialog may stay open after Apply, so the next save must again write the country and office
  // only after a new choice.
  FCountryTouched = FOfficeTouched = false;
  return true;
}

void TfrmSettings::showEvent(QShowEvent *event)
{
  QDialog::showEvent(event);
  CenterOver(this, parentWidget());
  // A remembered position wins over the centre; the size stays the dialog's.
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
}

// Accepting, rejecting and closing the window all end up here, so one place is enough to remember
// the position. It has to be taken before the base class hides the dialog, and it is skipped if
// the dialog is not visible.
void TfrmSettings::done(int r)
{
  if (TSettingsManager *m = SettingsManager(); m && isVisible())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}
