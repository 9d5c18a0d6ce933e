// The export options dialog, offscreen, with an injected today.
#include "einvoice/ui/frmexportdoksheet.h"
#include "support/datefield.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the export dialog as a user would and compares its public result fields with what was
// chosen. Make builds a dialog whose idea of today and whose currency list come from the fixture.
// A test shows it, sets controls, presses bsSkinButton2 through Close and then reads fields such
// as FromDate, DokCurrency or FileType. Several tests show one dialog repeatedly, so the choices
// that survive a show carry over from one round to the next and the order of the steps matters.
// The last test runs the dialog through exec instead, with its input queued beforehand.
struct ExportSheet : ::testing::Test
{
  // Read through the lambda whenever the dialog asks, so a test can move it after Make and the
  // same dialog sees the new day.
  QDate Today = QDate(2026, 3, 18);
  std::unique_ptr<TfrmExportDokSheet> Make()
  {
    // The dialog has no parent, so the unique_ptr alone owns it. The first lambda holds the
    // fixture's this, so the dialog has to go before the fixture does.
    return std::make_unique<TfrmExportDokSheet>(
        nullptr, [this] { return Today; },
        [] {
          // An entry is the code, a space and the name. The results carry the code alone: "USD
          // (Dolar)" comes back as "USD".
          return QStringList{"EUR (Euro)", "PLN (Złoty polski)", "USD (Dolar)"};
        });
  }
  static void Show(TfrmExportDokSheet &d)
  {
    d.show();
    QApplication::processEvents();
  }
  static void Close(TfrmExportDokSheet &d)
  {
    d.bsSkinButton2->click();
    QApplication::processEvents();
  }
};

TEST_F(ExportSheet, ControlsAndEnablingByFormat)
{
  auto d = Make();
  Show(*d);
  EXPECT_EQ(d->windowTitle(), "Eksportuj dokumenty");
  EXPECT_EQ(d->cmbFileFormat->count(), 4);
  EXPECT_EQ(d->cmbFileFormat->currentText(), "JPK-FA (4) (Jednolity plik kontrolny - faktury)");
  EXPECT_EQ(d->pgcSettings->currentWidget(), d->tshRange);
  EXPECT_EQ(d->pgcSettings->tabText(1), "Formatowanie");
  EXPECT_TRUE(d->rdbCurrentMonth->isChecked());
  // The month before March; this month so far.
  EXPECT_EQ(d->cmbMonth->currentText(), "Luty");
  EXPECT_EQ(d->dtpFromDate->date(), QDate(2026, 3, 1));
  EXPECT_EQ(d->dtpToDate->date(), QDate(2026, 3, 18));
  EXPECT_FALSE(d->cmbMonth->isEnabled());
  EXPECT_FALSE(d->dtpFromDate->isEnabled());
  EXPECT_EQ(d->cmbWaluta->currentText(), "PLN");
  EXPECT_EQ(d->cmbWaluta->count(), 3);
  EXPECT_EQ(d->cmbCountry->currentText(), "to Polska");
  EXPECT_FALSE(d->cmbCountry->isEnabled());
  // JPK-FA: the CSV controls off, line items and currency checked.
  for (QWidget *w :
       std::initializer_list<QWidget *>{d->cbxWaluta, d->cbxOnlyUnpayed, d->cbxDokContent,
                                        d->lblCellSep, d->rdbCellSepOther, d->edtCellSep})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The format sets these two boxes itself, though the user cannot change them. The currency list
  // follows the tick of cbxWaluta and not whether that box is enabled, so it stays usable here.
  EXPECT_TRUE(d->cbxDokContent->isChecked());
  EXPECT_TRUE(d->cbxWaluta->isChecked());
  EXPECT_TRUE(d->cmbWaluta->isEnabled());
  kwtest::SaveScreenshot(d.get(), "frmexportdoksheet_range");

  // Index 2 is JPK-V7M: it clears both boxes, and the currency list goes off along with its box.
  d->cmbFileFormat->setCurrentIndex(2);
  EXPECT_FALSE(d->cbxDokContent->isChecked());
  EXPECT_FALSE(d->cbxWaluta->isChecked());
  EXPECT_FALSE(d->cmbWaluta->isEnabled());
  d->cmbFileFormat->setCurrentIndex(0);
  EXPECT_TRUE(d->cbxWaluta->isEnabled());
  EXPECT_TRUE(d->rdbCellSepOther->isEnabled());
  // The field for one's own separator waits for its radio button, even under CSV.
  EXPECT_FALSE(d->edtCellSep->isEnabled());
  d->rdbCellSepOther->click();
  EXPECT_TRUE(d->edtCellSep->isEnabled());
  d->rdbMonth->click();
  EXPECT_TRUE(d->cmbMonth->isEnabled());
  d->rdbUserSelect->click();
  EXPECT_FALSE(d->cmbMonth->isEnabled());
  EXPECT_TRUE(d->dtpToDate->isEnabled());
  EXPECT_TRUE(d->lblFrom->isEnabled());
  d->cbxCountry->click();
  EXPECT_TRUE(d->cmbCountry->isEnabled());
  d->pgcSettings->setCurrentWidget(d->tshFormat);
  kwtest::SaveScreenshot(d.get(), "frmexportdoksheet_format");
  Close(*d);
}

TEST_F(ExportSheet, Periods)
{
  auto d = Make();
  const struct
  {
    // A pointer to member lets the table name a radio button without tying the case to a dialog
    // object.
    QRadioButton *TfrmExportDokSheet::*Radio;
    int Month; // cmbMonth index, or -1
    // Index 10 is November. On 18 March 2026 this year's November is still ahead, so last year's
    // is taken, while index 2, the running month, stays in 2026. Months run to their last day, 29
    // February in 2024, and so does the current month, although its date field shows today. The
    // current year ends today.
    QDate Today, From, To;
  } cases[] = {
      {&TfrmExportDokSheet::rdbMonth, 10, QDate(2026, 3, 18), QDate(2025, 11, 1),
       QDate(2025, 11, 30)},
      {&TfrmExportDokSheet::rdbMonth, 2, QDate(2026, 3, 18), QDate(2026, 3, 1), QDate(2026, 3, 31)},
      {&TfrmExportDokSheet::rdbMonth, 1, QDate(2024, 3, 5), QDate(2024, 2, 1), QDate(2024, 2, 29)},
      {&TfrmExportDokSheet::rdbCurrentMonth, -1, QDate(2026, 2, 10), QDate(2026, 2, 1),
       QDate(2026, 2, 28)},
      {&TfrmExportDokSheet::rdbCurrentYear, -1, QDate(2026, 3, 18), QDate(2026, 1, 1),
       QDate(2026, 3, 18)},
      {&TfrmExportDokSheet::rdbAll, -1, QDate(2026, 3, 18), QDate(1899, 12, 30),
       QDate(2053, 8, 3)},
  };
  for (const auto &c : cases) {
    // Moved before the show, so that whatever the dialog reads of today in this round belongs to
    // this case.
    Today = c.Today;
    Show(*d);
    ((*d).*(c.Radio))->click();
    // The radio button was clicked first, which enables the list. Cases with -1 leave the month of
    // an earlier round standing, and it must not affect them.
    if (c.Month >= 0)
      d->cmbMonth->setCurrentIndex(c.Month);
    Close(*d);
    EXPECT_EQ(d->FromDate, c.From) << c.Today.toString().toStdString();
    EXPECT_EQ(d->ToDate, c.To) << c.Today.toString().toStdString();
  }
  // A period of one's own.
  Show(*d);
  d->rdbUserSelect->click();
  d->dtpFromDate->setDate(QDate(2025, 5, 6));
  d->dtpToDate->setDate(QDate(2025, 7, 8));
  Close(*d);
  EXPECT_EQ(d->FromDate, QDate(2025, 5, 6));
  EXPECT_EQ(d->ToDate, QDate(2025, 7, 8));
}

// A period typed into both dates is the period exported, as typed (the
// JPK's "2091-01-01...2091-01-31" became 2026-01-01...2026-01-31).
TEST_F(ExportSheet, APeriodTypedOverTheShownOneIsExportedAsTyped)
{
  auto d = Make();
  Show(*d);
  d->rdbUserSelect->click();
  kwtest::CheckTypedDates(d->dtpFromDate, "Od", [&d] { return d->dtpFromDate->date(); });
  kwtest::CheckTypedDates(d->dtpToDate, "Do", [&d] { return d->dtpToDate->date(); });
  // The two dates are typed in different notations, year first and day first, and both have to
  // keep the century: 2091 must not turn into a year near today.
  kwtest::TypeDate(d->dtpFromDate, "2091-01-01", QDateTimeEdit::NoSection, false);
  kwtest::LeaveField(d->dtpFromDate);
  kwtest::TypeDate(d->dtpToDate, "31.01.2091", QDateTimeEdit::NoSection, false);
  kwtest::LeaveField(d->dtpToDate);
  Close(*d);
  EXPECT_EQ(d->FromDate, QDate(2091, 1, 1));
  EXPECT_EQ(d->ToDate, QDate(2091, 1, 31));
}

TEST_F(ExportSheet, JanuaryProposesDecember)
{
  // Set before Make, because this dialog is not shown: the proposed month must be right from
  // construction on. The month before January wraps round to December.
  Today = QDate(2026, 1, 7);
  auto d = Make();
  EXPECT_EQ(d->cmbMonth->currentText(), "Grudzień");
}

TEST_F(ExportSheet, CurrencyByFormat)
{
  auto d = Make();
  const struct
  {
    int Format;
    bool Box;
    // The text is matched to the list without regard to case, so "usd (Dolar)" gives USD. Text
    // that matches no entry, such as "eu", falls back to PLN.
    const char *Text;
    const char *Currency;
  } cases[] = {
      {0, true, "eur (Euro)", "EUR"}, {0, true, "eu", "PLN"},
      {0, false, "USD (Dolar)", ""},  {1, false, "usd (Dolar)", "USD"},
      {1, false, "e", "PLN"},         {2, true, "EUR (Euro)", ""},
      {3, true, "EUR", ""},
  };
  for (const auto &c : cases) {
    Show(*d);
    // The box is set under CSV, where it can be changed, then the format chosen.
    d->cmbFileFormat->setCurrentIndex(0);
    d->cbxWaluta->setChecked(c.Box);
    d->cmbFileFormat->setCurrentIndex(c.Format);
    // The list is editable, so this puts in free text as typing would, without having to pick an
    // entry.
    d->cmbWaluta->setCurrentText(QString::fromUtf8(c.Text));
    Close(*d);
    EXPECT_EQ(d->DokCurrency, QString::fromUtf8(c.Currency)) << c.Format << " " << c.Text;
  }
}

TEST_F(ExportSheet, SeparatorsBreaksTypesAndCountry)
{
  auto d = Make();
  Show(*d);
  d->cmbFileFormat->setCurrentIndex(0);
  d->rdbCellSepOther->click();
  // One's own separator left blank falls back to the semicolon.
  d->edtCellSep->clear();
  Close(*d);
  EXPECT_EQ(d->CellSeparator, ";");
  EXPECT_EQ(d->LineBreakRepl, "");
  EXPECT_EQ(d->KontrCountry, TDokExportKontrCountry::kcAll);
  EXPECT_EQ(d->FileType, TDokExportFileType::ftCSV);

  const struct
  {
    QRadioButton *TfrmExportDokSheet::*Sep;
    const char *Other, *Expected;
  } seps[] = {{&TfrmExportDokSheet::rdbCellSepSemicolon, "", ";"},
              {&TfrmExportDokSheet::rdbCellSepColon, "", ","},
              {&TfrmExportDokSheet::rdbCellSepTab, "", "\t"},
              {&TfrmExportDokSheet::rdbCellSepOther, "|#", "|#"}};
  for (const auto &s : seps) {
    Show(*d);
    // The show before this went back to JPK-FA, where the separator buttons are disabled, and
    // click() does nothing on a disabled button. CSV has to be chosen first.
    d->cmbFileFormat->setCurrentIndex(0);
    ((*d).*(s.Sep))->click();
    d->edtCellSep->setText(QString::fromLatin1(s.Other));
    d->rdbLineBreakToSpace->click();
    Close(*d);
    EXPECT_EQ(d->CellSeparator, QString::fromLatin1(s.Expected));
    EXPECT_EQ(d->LineBreakRepl, " ");
    EXPECT_EQ(d->FileType, TDokExportFileType::ftCSV);
  }
  // Both arrays follow the order of the entries in their lists, since the loop uses one index for
  // the format and the country.
  const TDokExportFileType types[] = {TDokExportFileType::ftCSV, TDokExportFileType::ftJPKFA,
                                      TDokExportFileType::ftJPKV7M, TDokExportFileType::ftJPKV7K};
  const TDokExportKontrCountry countries[] = {
      TDokExportKontrCountry::kcSame, TDokExportKontrCountry::kcDifferent,
      TDokExportKontrCountry::kcPoland, TDokExportKontrCountry::kcOnlyEU};
  for (int i = 0; i < 4; ++i) {
    Show(*d);
    d->cmbFileFormat->setCurrentIndex(i);
    // Set and not clicked: the tick survives from show to show, so a click would take it off again
    // in the second round.
    d->cbxCountry->setChecked(true);
    d->cmbCountry->setCurrentIndex(i);
    d->rdbLineBreakToColon->click();
    Close(*d);
    EXPECT_EQ(d->FileType, types[i]);
    EXPECT_EQ(d->KontrCountry, countries[i]);
    EXPECT_EQ(d->LineBreakRepl, ",");
  }
  Show(*d);
  // The box is still ticked from the loop, so the fifth entry counts.
  d->cmbCountry->setCurrentIndex(4);
  d->bsSkinButton1->click(); // cancelled: the results are set all the same
  EXPECT_EQ(d->KontrCountry, TDokExportKontrCountry::kcOutsideEU);
  EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(ExportSheet, EveryShowResetsFormatAndCurrencyOnly)
{
  auto d = Make();
  Show(*d);
  d->cmbFileFormat->setCurrentIndex(0);
  d->cbxWaluta->setChecked(true);
  d->cmbWaluta->setCurrentText("USD (Dolar)");
  d->rdbMonth->click();
  d->cmbMonth->setCurrentIndex(4);
  d->rdbCellSepTab->click();
  d->cbxCountry->setChecked(true);
  d->cmbCountry->setCurrentIndex(3);
  d->cbxOnlyUnpayed->setChecked(true);
  Close(*d);
  EXPECT_EQ(d->DokCurrency, "USD");
  Show(*d);
  // The format returns to JPK-FA and the currency to PLN. The checks after these find the period,
  // separator and country as they were left.
  EXPECT_EQ(d->cmbFileFormat->currentIndex(), 1);
  EXPECT_EQ(d->cmbWaluta->currentText(), "PLN");
  EXPECT_TRUE(d->rdbMonth->isChecked());
  EXPECT_TRUE(d->cmbMonth->isEnabled());
  EXPECT_EQ(d->cmbMonth->currentIndex(), 4);
  EXPECT_TRUE(d->rdbCellSepTab->isChecked());
  EXPECT_TRUE(d->cmbCountry->isEnabled());
  Close(*d);
  EXPECT_EQ(d->FileType, TDokExportFileType::ftJPKFA);
  EXPECT_EQ(d->DokCurrency, "PLN");
  // Index 4 is May, which on 18 March 2026 is still ahead, hence 2025.
  EXPECT_EQ(d->FromDate, QDate(2025, 5, 1));
  EXPECT_EQ(d->CellSeparator, "\t");
  EXPECT_EQ(d->KontrCountry, TDokExportKontrCountry::kcOnlyEU);
  // Kept while disabled.
  EXPECT_TRUE(d->OnlyUnpayed);
}

} // namespace

namespace {

// OK pressed at once after typing a date, by its key Alt+O (the field is
// never left) or by a click: the period exported is the one typed. A date
// refused when the click leaves the field stops that click: the dialog
// stays with the field's date, and Cancel or Esc then closes it.
TEST_F(ExportSheet, OkPressedRightAfterTypingADateTakesItOrStops)
{
  const struct
  {
    const char *Typed;
    bool Click;
    QDate From; // invalid: refused
  } cases[] = {
      {"2025-12-18", false, QDate(2025, 12, 18)},
      {"18.12.2025", true, QDate(2025, 12, 18)},
      {"2025-02-30", true, QDate()},
      {"2025-02-30", false, QDate()},
  };
  for (const auto &c : cases)
    for (bool esc : {false, true}) {
      // A good date closes the dialog through OK, which leaves nothing for Cancel or Esc to do, so
      // such a case runs once. Refused dates run twice, once for each way out.
      if (c.From.isValid() && esc)
        continue;
      SCOPED_TRACE(std::string(c.Typed) + (c.Click ? " click" : " Alt+O") + (esc ? " Esc" : ""));
      kwtest::DateRefusals boxes;
      auto d = Make();
      d->rdbUserSelect->setChecked(true);
      // setChecked does not emit clicked, so the click handler is run by hand to enable the date
      // fields before the dialog opens.
      d->rdbCurrentMonthClick();
      bool stayed = false;
      // Queued before exec, which blocks in its own event loop, and run from inside that loop. The
      // captured locals outlive it because exec returns before the round ends.
      QTimer::singleShot(0, d.get(), [&] {
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        d->dtpFromDate->setFocus();
        // With everything selected, the typed text replaces the whole date instead of one section.
        d->dtpFromDate->selectAll();
        QTest::keyClicks(d->dtpFromDate, c.Typed);
        if (c.Click) {
          QTest::mouseClick(d->bsSkinButton2, Qt::LeftButton);
        } else {
          // Sent where the key goes, the field holding the focus.
          QTest::keyClick(d->dtpFromDate, Qt::Key_O, Qt::AltModifier);
        }
        if (c.From.isValid())
          return;
        // A button pressed by its key shows itself down until it clicks.
        stayed = d->isVisible() && !d->bsSkinButton2->isDown();
        EXPECT_TRUE(d->dtpFromDate->hasFocus());
        QApplication::processEvents(); // the user's next key or click comes later
        if (esc)
          QTest::keyClick(d->dtpFromDate, Qt::Key_Escape);
        else
          QTest::mouseClick(d->bsSkinButton1, Qt::LeftButton);
      });
      const int r = d->exec();
      if (c.From.isValid()) {
        EXPECT_EQ(r, QDialog::Accepted);
        EXPECT_EQ(d->FromDate, c.From);
        EXPECT_TRUE(boxes.Shown.isEmpty());
      } else {
        EXPECT_TRUE(stayed) << "OK went on with the date shown before";
        EXPECT_EQ(r, QDialog::Rejected);
        // The list holds exactly one message, so leaving through Cancel or Esc does not refuse the
        // same date a second time.
        EXPECT_EQ(boxes.Shown, QStringList{QString::fromUtf8(
                                   "W polu \"Od\" wpisano dzień, którego nie ma w kalendarzu: "
                                   "2025-02-30.")});
        // The field is back at the first day of the current month, the date it showed before the
        // typing.
        EXPECT_EQ(d->dtpFromDate->date(), QDate(2026, 3, 1));
      }
    }
}

} // namespace
