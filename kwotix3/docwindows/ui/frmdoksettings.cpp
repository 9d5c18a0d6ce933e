/*
 * Edits the print and currency switches held in one document's own settings, together with the
 * seller data stored in it. Showing the dialog copies the document into the widgets through
 * LoadDok, and accept copies the widgets back, so cancelling leaves the document as it was. The
 * two check lists are tied to setting names purely by position, and both directions walk the same
 * name lists. The seller's country takes another path: it lives in the list returned by DbSettings
 * and is saved there before the document is touched. Dok has to be set before the dialog is shown.
 */
#include "docwindows/ui/frmdoksettings.h"

#include "core/appschema.h"
#include "core/columntext.h"
#include "core/dbsettingsmanager.h"
#include "core/settingsmanager.h"
#include "core/ui/formbounds.h"
#include "core/ui/frmhtmlviewer.h"
#include "core/vatcheck.h"
#include "documents/doksprzedazy.h"
#include "shell/messagedlg.h"
#include "shell/taxoffices.h"
#include "shell/ui/countrycombo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The item's caption says "hide the date when equal" while the setting says "always visible", so
// LoadDok and accept both negate it. If just one of them did, every opening confirmed with OK
// would flip the stored value.
const QString KInvertedItem = QStringLiteral("DokDataZakDostAlwaysVisible");

// Items start unticked and get their real state in LoadDok. Passing the list to the item's
// constructor both appends the item and makes the list its owner.
QListWidget *CheckList(QWidget *parent, const char *name, const QStringList &items)
{
  auto *l = new QListWidget(parent);
  l->setObjectName(QLatin1String(name));
  for (const QString &t : items) {
    auto *it = new QListWidgetItem(t, l);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // An item shows its box only once a check state is set; the checkable flag alone is not
    // enough.
    it->setCheckState(Qt::Unchecked);
  }
  return l;
}

// One line per country, in the order of Countries(). The constructor fills the combo and looks up
// "PL" with the same lines, so the index found fits the combo's rows.
QStringList CountryLines()
{
  QStringList l;
  for (const TCountry &c : Countries())
    l << c.Text();
  return l;
}

} // namespace

// The order is a contract: name i belongs to caption i of clbDokCurrSettings in the constructor.
// LoadDok and accept index this list by row number, so a caption added without its name here would
// be read past the end.
const QStringList &TfrmDokSettings::CurrSettingNames()
{
  static const QStringList n{"DokCurrEnableConvert", "DokCurrencyInHeaders", "DokCurrPLNOnlyVAT",
                             "DokCurrConvertAll", "DokCurrConvertForce2"};
  return n;
}

// Same rule by position for the captions of clbDokSettings. Counting from 0, KInvertedItem is
// entry 9 and must stay level with the caption about hiding the delivery date.
const QStringList &TfrmDokSettings::DokSettingNames()
{
  static const QStringList n{"DokShowNettoBrutto",
                             "DokDontShowEmptyPKWIU",
                             "DokShowSymbol",
                             "DokShowWZ",
                             "DokShowKwotaSlownie",
                             "DokShowUwagiWord",
                             "DokOrigCopyOff",
                             "DokOrigCopyOff2013",
                             "DokDataZakDostSwitch",
                             KInvertedItem,
                             "DokHideCurrencyInfoIfPLN",
                             "DokShowKorDwaPodsumowania",
                             "DokAlwaysShowSignatures",
                             "DokShowKwotixFooter",
                             "DokParagonBezNabywcy",
                             "DokKodKrajuWAdresie"};
  return n;
}

// Builds widgets only. No document is read here, because Dok is still null until the caller sets
// it.
TfrmDokSettings::TfrmDokSettings(QWidget *parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("frmDokSettings"));
  setWindowTitle(QStringLiteral("Ustawienia dokumentu"));
  // The settings manager is looked up at each call, not once here, so it may appear after the
  // dialog is built. A null result is allowed: accept then skips storing the country.
  DbSettings = []() -> TVariableList * {
    TDbSettingsManager *m = DbSettingsManager();
    return m ? m->DbMain() : nullptr;
  };

  pgcMain = new QTabWidget(this);
  auto *ogolne = new QWidget(pgcMain);
  clbDokCurrSettings = CheckList(
      ogolne, "clbDokCurrSettings",
      {QStringLiteral("Włącz przeliczanie"), QStringLiteral("Oznaczenia walut w nagłówkach tabeli"),
       QStringLiteral("Podatek VAT tylko w PLN"), QStringLiteral("Przelicz wszystkie kwoty"),
       QStringLiteral("Zawsze zaokrąglaj do drugiego miejsca po przecinku")});
  clbDokSettings = CheckList(
      ogolne, "clbDokSettings",
      {QStringLiteral("Pokazuj kolumny \"Wartość netto\" i \"Wartość brutto\" jednocześnie"),
       QStringLiteral("Nie pokazuj kolumny PKWiU jeśli jest pusta"),
       QStringLiteral("Pokazuj kolumnę \"Symbol\""), QStringLiteral("Pokazuj kolumnę \"WZ\""),
       QStringLiteral("Pokazuj kwotę słownie"),
       QStringLiteral("Pokazuj słowo \"Uwagi\" gdy wprowadzone zostały uwagi"),
       QStringLiteral("Wyłącz napis \"oryginał/kopia\" na fakturach do 2012 roku"),
       QStringLiteral("Wyłącz napis \"oryginał/kopia\" na fakturach od 2013 roku"),
       QStringLiteral("Pokazuj \"Data zakończ. dostawy...\" zamiast \"Data sprzedaży\""),
       QStringLiteral("Ukrywaj datę zakończenia dostawy gdy jest równa dacie wystawienia"),
       QStringLiteral("Ukrywaj w nagłówku informację o walucie gdy wybrano PLN"),
       QStringLiteral("Na dokumencie korygującym dwie tabele podsumowujące"),
       QStringLiteral("Zawsze pokazuj pola na podpisy"),
       QStringLiteral("Pokazuj stopkę programu Kwotix"),
       QStringLiteral("Paragon bez danych nabywcy"),
       QStringLiteral("Pokazuj kod kraju w adresach")});
  clbDokCurrSettings->setMinimumHeight(95);
  clbDokSettings->setMinimumHeight(300);
  clbDokSettings->setMinimumWidth(470);
  auto *gbCurr = new QGroupBox(QStringLiteral("Przeliczanie walut obcych na PLN"), ogolne);
  (new QVBoxLayout(gbCurr))->addWidget(clbDokCurrSettings);
  auto *gbDok = new QGroupBox(QStringLiteral("Inne ustawienia dokumentów"), ogolne);
  (new QVBoxLayout(gbDok))->addWidget(clbDokSettings);
  auto *lo = new QVBoxLayout(ogolne);
  lo->addWidget(gbCurr);
  lo->addWidget(gbDok, 1);
  pgcMain->addTab(ogolne, QStringLiteral("Ogólne"));

  auto *seller = new QWidget(pgcMain);
  cmbSellerKraj = new QComboBox(seller);
  cmbSellerKraj->setObjectName(QStringLiteral("cmbSellerKraj"));
  cmbSellerKraj->addItems(CountryLines());
  cmbSellerKraj->setCurrentIndex(IndexOfCountryCode(QStringLiteral("PL"), CountryLines()));
  edtSellerNIP = new QLineEdit(seller);
  edtSellerNIP->setObjectName(QStringLiteral("edtSellerNIP"));
  mmoSellerName = new QPlainTextEdit(seller);
  mmoSellerName->setObjectName(QStringLiteral("mmoSellerName"));
  mmoSellerAddress = new QPlainTextEdit(seller);
  mmoSellerAddress->setObjectName(QStringLiteral("mmoSellerAddress"));
  mmoSellerInfo = new QPlainTextEdit(seller);
  mmoSellerInfo->setObjectName(QStringLiteral("mmoSellerInfo"));
  for (QPlainTextEdit *m : {mmoSellerName, mmoSellerAddress})
    m->setMaximumHeight(60);
  for (QPlainTextEdit *m : {mmoSellerName, mmoSellerAddress, mmoSellerInfo})
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *fs = new QFormLayout(seller);
  fs->addRow(QStringLiteral("Kraj"), cmbSellerKraj);
  fs->addRow(QStringLiteral("Identyfikator podatkowy (NIP)"), edtSellerNIP);
  fs->addRow(QStringLiteral("Nazwa (lub imię i nazwisko)"), mmoSellerName);
  fs->addRow(QStringLiteral("Adres (siedziba)"), mmoSellerAddress);
  fs->addRow(QStringLiteral("Informacja o sprzedawcy"), mmoSellerInfo);
  pgcMain->addTab(seller, QStringLiteral("Sprzedawca"));

  auto *advanced = new QWidget(pgcMain);
  vleAdvanced = new QTableWidget(0, 2, advanced);
  vleAdvanced->setObjectName(QStringLiteral("vleAdvanced"));
  vleAdvanced->setHorizontalHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Wartość")});
  vleAdvanced->horizontalHeader()->setStretchLastSection(true);
  vleAdvanced->verticalHeader()->hide();
  (new QVBoxLayout(advanced))->addWidget(vleAdvanced);
  pgcMain->addTab(advanced, QStringLiteral("Zaawansowane"));

  btnPomoc = new QPushButton(QStringLiteral("Pomoc"), this);
  btnAnuluj = new QPushButton(QStringLiteral("&Anuluj"), this);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setDefault(true);
  connect(btnPomoc, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("DokSettings")); });
  connect(btnAnuluj, &QPushButton::clicked, this, &TfrmDokSettings::reject);
  connect(btnOK, &QPushButton::clicked, this, &TfrmDokSettings::accept);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnPomoc);
  buttons->addStretch();
  buttons->addWidget(btnAnuluj);
  buttons->addWidget(btnOK);
  auto *all = new QVBoxLayout(this);
  all->addWidget(pgcMain);
  all->addLayout(buttons);
}

// Centring comes before LoadFormBounds so that it cannot overwrite the bounds loaded there.
// LoadDok runs again at each show, so a reused dialog takes the values of the current Dok instead
// of those left from the last time.
void TfrmDokSettings::showEvent(QShowEvent *event)
{
  pgcMain->setCurrentIndex(0);
  adjustSize();
  // rect() is relative to the dialog, so the subtraction gives the top left corner that makes both
  // centres meet. With the parent's centre at 800,500 and a dialog of 500 by 400, whose own centre
  // is 249,199, it moves to 551,301.
  if (QWidget *p = parentWidget(); p && p->isVisible())
    move(p->window()->geometry().center() - rect().center());
  if (TSettingsManager *m = SettingsManager())
    LoadFormBounds(*m, this, true);
  LoadDok();
  QDialog::showEvent(event);
}

void TfrmDokSettings::LoadDok()
{
  if (!Dok)
    return;
  const TVariableList &s = Dok->Stngs();
  const auto load = [&s](QListWidget *l, const QStringList &names) {
    for (int i = 0; i < l->count(); ++i) {
      QListWidgetItem *it = l->item(i);
      const bool has = s.Exists(names[i]);
      // A setting this document does not carry is greyed. accept skips it by the same Exists test,
      // so confirming the dialog does not add settings to a document that lacks them.
      it->setFlags(has ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
      // An empty value counts as false, and it is tested first so that GetBoolean is not asked to
      // convert it.
      bool on = has && !s.IsEmpty(names[i]) && s.GetBoolean(names[i]);
      // A stored false, or an empty value, becomes a tick here and a stored true an empty box.
      // Without the test of has, a missing setting would turn up as a greyed but ticked item.
      if (has && names[i] == KInvertedItem)
        on = !on;
      it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
  };
  load(clbDokCurrSettings, CurrSettingNames());
  load(clbDokSettings, DokSettingNames());
  const TSprzedawca &sp = Dok->Sprzedawca();
  edtSellerNIP->setText(sp.NIP());
  mmoSellerName->setPlainText(sp.Name());
  mmoSellerAddress->setPlainText(sp.Address());
  mmoSellerInfo->setPlainText(sp.InfoText());
  // The country comes from the program's settings, not from the document's seller like the four
  // texts above.
  SelectCountryKeeping(cmbSellerKraj, ShownSellerCountry(DbSettings ? DbSettings() : nullptr));
}

// Works in a fixed order: the country first, since its Save can fail, then the switches and seller
// texts of the document. Because the failure path returns before Dok is changed, the user can
// retry or cancel with the document intact.
void TfrmDokSettings::accept()
{
  if (!Dok) {
    QDialog::accept();
    return;
  }
  // The country is the program's setting: stored at once, as "Ustawienia"
  // stores it, so a second workstation and the next start see it. Not
  // stored, the dialog stays open and nothing is changed.
  if (TVariableList *db = DbSettings ? DbSettings() : nullptr) {
    const QString n = QStringLiteral("SprzedKodKraju");
    // Serves twice: CountryCodeToStore receives it along with the combo, and the catch below puts
    // it back. A missing or empty entry is treated as an empty string.
    const QString before = db->Exists(n) && !db->IsEmpty(n) ? db->GetString(n) : QString();
    try {
      db->SetString(n, CountryCodeToStore(cmbSellerKraj, before));
      db->Save();
    } catch (const std::exception &e) {
      // SetString has already changed the list in memory when Save fails. Without this step a
      // later Save of the same list would store the country that was just reported as not saved.
      db->SetString(n, before);
      MessageDlgs().bsMessageDlg(
          QStringLiteral("Nie udało się zapisać kraju sprzedawcy w ustawieniach programu.\r\n") +
              DbErrorText(e),
          TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      return;
    }
  }
  TVariableList &s = Dok->Stngs();
  const auto store = [&s](QListWidget *l, const QStringList &names) {
    for (int i = 0; i < l->count(); ++i) {
      if (!s.Exists(names[i]))
        continue;
      const bool ticked = l->item(i)->checkState() == Qt::Checked;
      // Mirror of the negation in LoadDok: ticking the inverted item stores false, clearing it
      // stores true.
      s.SetBoolean(names[i], names[i] == KInvertedItem ? !ticked : ticked);
    }
  };
  store(clbDokCurrSettings, CurrSettingNames());
  store(clbDokSettings, DokSettingNames());
  TSprzedawca &sp = Dok->Sprzedawca();
  // Texts left as shown keep their stored line breaks (CR LF).
  sp.SetNIP(KeptText(sp.NIP(), edtSellerNIP->text()));
  // toPlainText parts lines with LF alone, so a stored CR LF text looks different even when nobody
  // edited it. That is why the stored text is passed along with the field's.
  sp.SetName(KeptText(sp.Name(), mmoSellerName->toPlainText()));
  sp.SetAddress(KeptText(sp.Address(), mmoSellerAddress->toPlainText()));
  sp.SetInfoText(KeptText(sp.InfoText(), mmoSellerInfo->toPlainText()));
  QDialog::accept();
}

// QDialog ends both accept and reject here, so the bounds are saved on OK and on cancel alike. An
// accept that stops at a failed Save does not get this far.
void TfrmDokSettings::done(int r)
{
  if (TSettingsManager *m = SettingsManager())
    SaveFormBounds(*m, this);
  QDialog::done(r);
}
