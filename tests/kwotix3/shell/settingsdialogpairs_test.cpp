// Which key each control of the settings dialog shows and saves, written out
// here by caption, so a control paired with the wrong key fails: the dialog's
// own table is not consulted.

#include "core/dbsettingsmanager.h"
#include "core/settings.h"
#include "shell/appstartup.h"
#include "shell/ui/frmsettings.h"
#include "shelltest.h"
#include "support/scriptedmessages.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Where a value lives: Db is the open database's list, Reg the RegMain list, and Old a plain field
// of the object that ProgramSettings() returns.
enum class St { Db, Reg, Old };
// How a value is held: a switch, a switch whose check box shows the opposite of the key, a whole
// number, or a text.
enum class Ty { B, BInv, I, S };

// One row of the table. Db and Reg rows have a Key and no member pointer; Old rows have a null Key
// and exactly one of OldB and OldI. The branches of the test rely on this to tell the rows apart.
struct Pair
{
  const char *Caption;
  St Store;
  const char *Key = nullptr; // DbMain / RegMain key
  Ty Type = Ty::B;
  // The test uses only Lo and Lo + 1, so both have to be valid for the control: a font size with
  // Lo 5 takes 5 and 6, and a combo box with Lo 0 takes its first two entries.
  int Lo = 0; // lowest value of an integer control
  bool TSettings::*OldB = nullptr;
  int32_t TSettings::*OldI = nullptr;
};

Pair Db(const char *caption, const char *key, Ty t = Ty::B, int lo = 0)
{
  return {caption, St::Db, key, t, lo};
}
Pair Reg(const char *caption, const char *key, Ty t = Ty::B)
{
  return {caption, St::Reg, key, t};
}
Pair Old(const char *caption, bool TSettings::*m)
{
  return {caption, St::Old, nullptr, Ty::B, 0, m};
}
// The type of the member picks between the two Old overloads, so an integer field cannot end up as
// a check box row.
Pair Old(const char *caption, int32_t TSettings::*m, int lo = 0)
{
  return {caption, St::Old, nullptr, Ty::I, lo, nullptr, m};
}

// The position of a row decides which values it gets in each round. Captions have to match the
// dialog to the character, including line breaks, doubled blanks and a blank at the end, because
// ByCaption compares whole texts.
const std::vector<Pair> &Pairs()
{
  static const std::vector<Pair> p = {
      Db("Wystawił", "SprzedWystawil", Ty::S),
      Db("Nazwa (imię i nazwisko)", "SprzedNazwa", Ty::S),
      Db("Adres (siedziba)", "SprzedAdres", Ty::S),
      Db("Numer VAT / NIP", "SprzedNIP", Ty::S),
      Db("Informacja o sprzedawcy", "SprzedInfo", Ty::S),
      Db("Drukuj w dokumentach", "SprzedPrintInfo"),
      Db("Zwolnienie z podatku VAT", "SprzedVAT", Ty::BInv),
      Db("Mały podatnik (metoda kasowa)", "SprzedVATMP"),
      Db("Status podatnika", "SprzedStatus", Ty::I),
      Db("REGON", "SprzedRegon", Ty::S),
      Db("Województwo", "SprzedWojewodztwo", Ty::S),
      Db("Powiat", "SprzedPowiat", Ty::S),
      Db("Gmina", "SprzedGmina", Ty::S),
      Db("Ulica", "SprzedUlica", Ty::S),
      Db("Numer domu", "SprzedNrDomu", Ty::S),
      Db("Numer lokalu", "SprzedNrLokalu", Ty::S),
      Db("Miejscowość", "SprzedMiejscowosc", Ty::S),
      Db("Kod pocztowy", "SprzedKodPocztowy", Ty::S),
      Db("Poczta", "SprzedPoczta", Ty::S),
      Db("Włącz komunikację z KSeF", "KsefEnable"),
      Reg("Uwierzytelnij przy uruchamianiu programu", "KsefAUthAtStart"),
      Reg("Sposób uwierzytelniania", "KsefAuthType", Ty::I),
      Reg("Automatycznie użyj ostatnio wybranego certyfikatu ", "KsefAutoCertAuth"),
      Reg("Wyloguj przy zamykaniu programu.", "KsefLogoutAtEnd"),
      Db("Brak identyfikatora (faktura dla osoby prywatnej)", "KsefDoNotSendNoId"),
      Db("Kontrahent z poza Unii Europejskiej", "KsefDoNotSendOutUE"),
      Db("Kontrahent z poza Polski", "KsefDoNotSendOutCountry"),
      Db("Tło", "SprzedBGFileName", Ty::S),
      Db("Logo", "SprzedLogoFileName", Ty::S),
      Db("Szerokość logo sprzedawcy [mm]", "SprzedLogoWidth", Ty::I, 10),
      Db("Miejsce wystawienia", "DokMiejsceWyst", Ty::S),
      Db("Forma płatności", "DokFormaPlatnosci", Ty::S),
      Db("Zapłacono całość", "DokZaplaconoCalosc"),
      Db("Termin płatności", "DokTerminPlatnosci", Ty::I),
      Db("Stała uwaga", "DokStalaUwaga", Ty::S),
      Db("Włącz przeliczanie", "DokCurrEnableConvert"),
      Db("Przelicz wszystkie kwoty", "DokCurrConvertAll"),
      Db("Podatek VAT tylko w PLN", "DokCurrPLNOnlyVAT"),
      Db("Oznaczenia walut w nagłówkach tabeli", "DokCurrencyInHeaders"),
      Db("Zawsze zaokrąglaj do drugiego miejsca po przecinku", "DokCurrConvertForce2"),
      Db("Pokazuj kolumny \"Wartość netto\" i \"Wartość brutto\" jednocześnie",
         "DokShowNettoBrutto"),
      Db("Nie pokazuj kolumny PKWiU jeśli jest pusta", "DokDontShowEmptyPKWIU"),
      Db("Pokazuj kolumnę \"Symbol\"", "DokShowSymbol"),
      Db("Pokazuj kolumnę \"WZ\"", "DokShowWZ"),
      Db("Pokazuj kwotę słownie", "DokShowKwotaSlownie"),
      Db("Pokazuj słowo \"Uwagi\" gdy wprowadzone zostały uwagi", "DokShowUwagiWord"),
      Db("Wyłącz napis \"oryginał/kopia\" na fakturach do 2012 roku", "DokOrigCopyOff"),
      Db("Wyłącz napis \"oryginał/kopia\" na fakturach od 2013 roku", "DokOrigCopyOff2013"),
      Db("Pokazuj \"Data zakończ. dostawy...\" zamiast \"Data sprzedaży\"", "DokDataZakDostSwitch"),
      Db("Ukrywaj datę zakończenia dostawy gdy jest równa dacie wystawienia",
         "DokDataZakDostAlwaysVisible", Ty::BInv),
      Db("Ukrywaj w nagłówku informację o walucie gdy wybrano PLN", "DokHideCurrencyInfoIfPLN"),
      Db("Faktury korygujące zawierają dwie tabele podsumowujące", "DokShowKorDwaPodsumowania"),
      Db("Zawsze pokazuj pola na podpisy", "DokAlwaysShowSignatures"),
      Db("Pokazuj stopkę programu Kwotix", "DokShowKwotixFooter"),
      Db("Paragon bez danych nabywcy", "DokParagonBezNabywcy"),
      Db("Pokazuj kod kraju w adresach", "DokKodKrajuWAdresie"),
      Db("Podwójne kliknięcie na otwartym dokumencie...", "ItfDocDblClick", Ty::I),
      Db("Korzystaj z obcych walut", "ItfAllowForeignCurrency"),
      Db("Korzystaj z obcych języków", "ItfAllowForeignLanguage"),
      Db("Po uruchomieniu otwórz nowy dokument", "ItfAutoCreateNewDok"),
      Db("Zamykaj dokument po jego wystawieniu", "ItfAutoCloseMadeDok"),
      Db("Koloruj wiersze w tabeli dokumentów według rodzaju", "ItfShowDokTypeColors"),
      Old("Automatycznie umieszczaj nowego kontrahenta w bazie", &TSettings::AutoAddKontrahent),
      Old("Automatycznie umieszczaj nowy towar w bazie", &TSettings::AutoAddTowar),
      Old("Automatycznie umieszczaj w bazie nowe jednostki miar, formy płatności i waluty",
          &TSettings::AutoAddOther),
      Old("Automatycznie utwórz nową bazę danych", &TSettings::AutoCreateDB),
      Old("Powiadom o utracie dostępu do bazy danych", &TSettings::NotifyIncorrectDBPath),
      Old("Interwał (co ile dni wykonać kopię zapasową)", &TSettings::DbfRestrInterval),
      Old("Wykonuj kopie automatycznie (nie pytając)", &TSettings::DoNotAskForDbfRestructure),
      Db("Włącz magazyn", "DbEnableStorage"),
      Old("Wzór dokumentu", &TSettings::DocTemplate),
      Old("Odstęp w pionie pomiędzy\nelementami dokumentu", &TSettings::ElementsDist),
      Old("Numeracja stron:", &TSettings::PageNumbering),
      Old("Wydruk dopas. do koperty \"z okienkiem\"", &TSettings::EnvelopePrint),
      Old("Układ dokumentu dwujęzycznego", &TSettings::TranslationLayout),
      Old("Drukuj ramkę wokół logo", &TSettings::FrameOverLogo),
      Old("Wyrównanie wierszy tabeli", &TSettings::RowAlignment),
      Old("Nagłówek na pierwszej stronie", &TSettings::PageHeaderOnFirst),
      Old("Dane sprzedawcy po prawej stronie", &TSettings::SellerOnRight),
      Db("Podpis wystawiającego  z prawej strony", "WyglWystawilZPrawej"),
      Old("Kolor linii", &TSettings::LinesColor),
      Old("Kolor nagłówków", &TSettings::HdrFillColor),
      Old("Kolor tekstu nagłówków", &TSettings::HdrTextColor),
      Old("Podstawowy rozmiar czcionki", &TSettings::FontSize, 5),
      Db("Adres serwera SMTP", "MailSMTPHost", Ty::S),
      Db("Bezpieczne połączenie z szyfrowaniem (SSL/TLS)", "MailSMTPUseTLS"),
      Db("Nazwa użytkownika", "MailSMTPUser", Ty::S),
      Db("Nazwa nadawcy (dowolnie)", "MailFromName", Ty::S),
      Db("Twój adres e-mail", "MailFromAddr", Ty::S),
  };
  return p;
}

// The one control with this caption: a button's text, or the label of a form row.
QWidget *ByCaption(QWidget &root, const QString &caption)
{
  // Matches from both sources are collected before deciding, so a caption used twice fails instead
  // of quietly testing the first control.
  std::vector<QWidget *> found;
  for (auto *b : root.findChildren<QAbstractButton *>())
    if (b->text() == caption)
      found.push_back(b);
  for (auto *form : root.findChildren<QFormLayout *>())
    for (int r = 0; r < form->rowCount(); ++r) {
      auto *label = form->itemAt(r, QFormLayout::LabelRole);
      // A row may lack a label or a field, and its field may be a layout without a widget of its
      // own, hence the null checks.
      auto *field = form->itemAt(r, QFormLayout::FieldRole);
      auto *l = label ? qobject_cast<QLabel *>(label->widget()) : nullptr;
      if (l && field && field->widget() && l->text() == caption)
        found.push_back(field->widget());
    }
  // A function that returns a value cannot use ASSERT, so the failure is recorded here and the
  // null result is left to the caller.
  EXPECT_EQ(found.size(), 1u) << caption.toStdString();
  if (found.size() != 1)
    return nullptr;
  // The class name has to be exactly QWidget: spin boxes and editable combo boxes also have a line
  // edit inside, and have to be returned whole.
  QWidget *w = found[0];
  // A file field is an edit with its buttons in a row.
  if (QString(w->metaObject()->className()) == "QWidget")
    if (auto *e = w->findChild<QLineEdit *>())
      return e;
  return w;
}

// Colours are integer fields like the others but are shown on panels, not in spin or combo boxes,
// so each step has to sort them out before it looks at OldI.
bool IsColor(const Pair &p)
{
  return p.OldI == &TSettings::LinesColor || p.OldI == &TSettings::HdrFillColor ||
         p.OldI == &TSettings::HdrTextColor;
}

class SettingsDialogPairs : public kwtest::HomeTest
{
protected:
  // Members are built in this order, so the program has started before Boxes exists. Boxes then
  // records only what the dialog asks, which has to be nothing.
  std::unique_ptr<TAppStartup> S = kwtest::StartWithDatabase();
  kwtest::ScriptedMessages Boxes;

  // Not for Old rows, which would fall through to RegMain; the callers deal with those first.
  TVariableList &List(const Pair &p)
  {
    if (p.Store == St::Db)
      return *S->Settings().DbMain();
    return S->Settings().RegMain();
  }
  static TSettings &Older() { return *ProgramSettings(); }
};

TEST_F(SettingsDialogPairs, EachCaptionShowsAndSavesItsOwnKey)
{
  const auto &pairs = Pairs();
  // The font has to be an installed one, as the font box is expected to show it as its current
  // font.
  const QStringList families = QFontDatabase::families();
  // Round r gives each pair bit r of its index: any two pairs differ in some
  // round, so two controls with swapped keys show a wrong value there.
  for (int r = 0; (size_t(1) << r) < pairs.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    // Row 5 (binary 101) gets 1 in rounds 0 and 2 and 0 in the others; row 6 (110) gets 1 in
    // rounds 1 and 2. The two therefore differ in rounds 0 and 1. With more than 64 and at most
    // 128 rows there are seven rounds.
    auto bit = [r](size_t i) { return int((i >> r) & 1); };
    const QString tag = QString::number(r);
    for (size_t i = 0; i < pairs.size(); ++i) {
      const Pair &p = pairs[i];
      if (p.Store == St::Old) {
        // Colours get a value of their own instead of a bit: row 80 in round 0 gets 0x010203 * 81
        // = 0x51A2F3. The three bytes differ, so swapped colour parts show up as well.
        if (p.OldB)
          Older().*p.OldB = bit(i);
        else
          Older().*p.OldI = IsColor(p) ? int32_t(0x010203 * (i + 1) + r) : p.Lo + bit(i);
        continue;
      }
      TVariableList &l = List(p);
      // An inverted key is stored negated, so that its check box shows bit(i) like an ordinary
      // one. Texts name their round and key, such as "w0-SprzedNIP", so a mix-up can be read from
      // the failure message.
      if (p.Type == Ty::B)
        l.SetBoolean(p.Key, bit(i));
      else if (p.Type == Ty::BInv)
        l.SetBoolean(p.Key, !bit(i));
      else if (p.Type == Ty::I)
        l.SetInteger(p.Key, p.Lo + bit(i));
      else
        l.SetString(p.Key, "w" + tag + "-" + p.Key);
    }
    // The second value is the top margin and the fourth the bottom one. They are doubles in an
    // array, which the table has no row type for, so they are checked by hand.
    Older().PageMargin = {11, 20 + double(r), 12, 40 + double(r)};
    Older().FontName = families.value(0, "Liberation Sans");

    // Created only after all values are set, because the dialog takes them over when it is built;
    // each round needs a new one.
    TfrmSettings dlg;
    ASSERT_TRUE(dlg.HasDatabase());
    // Loading: every control shows the value of its key. While the seller is
    // exempt from VAT, the small-taxpayer switch shows unchecked.
    auto exempt = [&dlg] {
      return qobject_cast<QCheckBox *>(ByCaption(dlg, "Zwolnienie z podatku VAT"))->isChecked();
    };
    for (size_t i = 0; i < pairs.size(); ++i) {
      const Pair &p = pairs[i];
      SCOPED_TRACE(p.Caption);
      QWidget *c = ByCaption(dlg, QString::fromUtf8(p.Caption));
      ASSERT_NE(c, nullptr);
      // SprzedVAT is row 6 and SprzedVATMP row 7. In round 1 both bits are 1, so the exemption is
      // checked and the other box has to show unchecked although its key holds true. For Old rows
      // Key is null, which makes an empty QString, and the comparison is simply false.
      const bool forcedOff = QString(p.Key) == "SprzedVATMP" && exempt();
      if (IsColor(p)) {
        EXPECT_EQ(c->property("color").toInt(), int32_t(0x010203 * (i + 1) + r));
      } else if (p.OldB || p.Type == Ty::B || p.Type == Ty::BInv) {
        auto *x = qobject_cast<QCheckBox *>(c);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->isChecked(), forcedOff ? false : bool(bit(i)));
      } else if (p.OldI || p.Type == Ty::I) {
        auto *s = qobject_cast<QSpinBox *>(c);
        auto *cb = qobject_cast<QComboBox *>(c);
        ASSERT_TRUE(s || cb);
        // For a combo box the stored number is the index of the entry, not its text.
        EXPECT_EQ(s ? s->value() : cb->currentIndex(), p.Lo + bit(i));
      } else {
        const QString want = "w" + tag + "-" + p.Key;
        if (auto *e = qobject_cast<QLineEdit *>(c))
          EXPECT_EQ(e->text(), want);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
          EXPECT_EQ(m->toPlainText(), want);
        else if (auto *cb = qobject_cast<QComboBox *>(c))
          EXPECT_EQ(cb->currentText(), want);
        else
          ADD_FAILURE() << "not a text control";
      }
    }
    auto *top = qobject_cast<QDoubleSpinBox *>(ByCaption(dlg, "Góra"));
    auto *bottom = qobject_cast<QDoubleSpinBox *>(ByCaption(dlg, "Dół"));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->value(), 20 + r);
    EXPECT_EQ(bottom->value(), 40 + r);
    auto *font = dlg.findChild<QFontComboBox *>();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->currentFont().family(), Older().FontName);

    // Saving: the controls take the opposite values, and each goes to its key.
    for (size_t i = 0; i < pairs.size(); ++i) {
      const Pair &p = pairs[i];
      QWidget *c = ByCaption(dlg, QString::fromUtf8(p.Caption));
      if (IsColor(p))
        continue; // panels change only through the colour dialog
      // The order of the casts matters. `cb` stays in scope for the branches after it, so an
      // editable combo box fails its first condition, passes the two text casts and gets its text
      // in the last branch. Numbers move to the other of their two values: with Lo 5 and bit 1, 6
      // becomes 5 + 1 - 1 = 5.
      if (auto *x = qobject_cast<QCheckBox *>(c))
        x->setChecked(!bit(i));
      else if (auto *s = qobject_cast<QSpinBox *>(c))
        s->setValue(p.Lo + 1 - bit(i));
      else if (auto *cb = qobject_cast<QComboBox *>(c); cb && !cb->isEditable())
        cb->setCurrentIndex(p.Lo + 1 - bit(i));
      else if (auto *e = qobject_cast<QLineEdit *>(c))
        e->setText("z" + tag + "-" + p.Key);
      else if (auto *m = qobject_cast<QPlainTextEdit *>(c))
        m->setPlainText("z" + tag + "-" + p.Key);
      else if (cb)
        cb->setEditText("z" + tag + "-" + p.Key);
    }
    top->setValue(30 + r);
    bottom->setValue(50 + r);
    // Read after the flip and before saving, so it is the state that the saved values depend on.
    // In round 3 rows 6 and 7 both have bit 0 and both boxes are set to checked, yet SprzedVATMP
    // has to be saved as false.
    const bool exemptSaved = exempt();
    ASSERT_TRUE(dlg.SaveValues());
    for (size_t i = 0; i < pairs.size(); ++i) {
      const Pair &p = pairs[i];
      SCOPED_TRACE(p.Caption);
      const bool flipped = !bit(i);
      // The panels were not touched, so saving has to give back the colours exactly as loaded.
      if (IsColor(p))
        EXPECT_EQ(Older().*p.OldI, int32_t(0x010203 * (i + 1) + r));
      else if (p.OldB)
        EXPECT_EQ(Older().*p.OldB, flipped);
      else if (p.OldI)
        EXPECT_EQ(Older().*p.OldI, p.Lo + 1 - bit(i));
      else if (p.Type == Ty::B)
        EXPECT_EQ(List(p).GetBoolean(p.Key),
                  QString(p.Key) == "SprzedVATMP" && exemptSaved ? false : flipped);
      else if (p.Type == Ty::BInv)
        EXPECT_EQ(List(p).GetBoolean(p.Key), !flipped);
      else if (p.Type == Ty::I)
        EXPECT_EQ(List(p).GetInteger(p.Key), p.Lo + 1 - bit(i));
      else
        EXPECT_EQ(List(p).GetString(p.Key), "z" + tag + "-" + p.Key);
    }
    // Saved from the two spin boxes, which went up by 10 each: in round 0 the top goes from 20 to
    // 30 and the bottom from 40 to 50.
    EXPECT_DOUBLE_EQ(Older().PageMargin[1], 30 + r);
    EXPECT_DOUBLE_EQ(Older().PageMargin[3], 50 + r);
    EXPECT_TRUE(Boxes.Shown.empty());
  }
}

} // namespace
