// The dictionary windows offscreen over a real SQLite database, with a
// screenshot of each for a person to look at.
#include "core/appdatamodule.h"
#include "core/formatsettings.h"
#include "core/ui/gridproperties.h"
#include "kwotix3/masterdata/dictfixture.h"
#include "masterdata/dictdatasets.h"
#include "masterdata/ui/frmbanki.h"
#include "masterdata/ui/frmjmiar.h"
#include "masterdata/ui/frmkontrahenci.h"
#include "masterdata/ui/frmpaymentprop.h"
#include "masterdata/ui/frmstawki.h"
#include "masterdata/ui/frmuwagi.h"
#include "masterdata/ui/numberfield.h"
#include "platform/dbdataset.h"
#include "platform/registry.h"
#include "support/datefield.h"
#include "support/decimalcomma.h"
#include "support/onmodal.h"
#include "support/queuedsteps.h"
#include "support/screenshot.h"
#include "support/scriptedmessages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Dialogs run modally inside the call that opens them, so a test first queues what to do in the
// dialog with OnModal, and the answers to questions with Boxes, and only then triggers the action.
class DictWindows : public dicttest::DictTest
{
protected:
  // Push sets the answer to a coming question; Shown collects the messages in order, with their
  // text, caption and type.
  kwtest::ScriptedMessages Boxes;

  kwtest::QueuedSteps ModalSteps;
  // Runs the work on the next modal dialog once it is shown.
  template <class D> void OnModal(std::function<void(D *)> work)
  {
    kwtest::OnModal<D>(ModalSteps, std::move(work));
  }
  // Moves the dataset first, then brings the grid's selection and the enabled actions in line with
  // it; without the last two steps a check of isEnabled could see the state of the previous row. A
  // failed ASSERT leaves only this helper, not the calling test.
  void Select(TDictWindow &w, const QString &field, const QVariant &value)
  {
    ASSERT_TRUE(w.Dataset()->Locate(field, value)) << field.toStdString();
    w.SelectCurrent();
    w.UpdateActions();
  }
  // Gives the newest message, which may come from an earlier step. Where the same words are
  // expected again, Shown has to be cleared first.
  QString LastMsg() const { return Boxes.Shown.empty() ? QString() : Boxes.Shown.back().Msg; }
};

TEST_F(DictWindows, RatesWindowGuardsTheCodesAndChecksTheDialog)
{
  // The rates below are typed and shown with a decimal comma, so this object has to live as long
  // as the window does.
  const kwtest::DecimalComma comma;
  TfrmStawki w;
  w.show();
  EXPECT_EQ(w.Grid->model()->rowCount(), 16);
  EXPECT_EQ(w.Grid->verticalHeader()->defaultSectionSize(), 17);
  EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmStawki").isNull());
  // A negative value is a code with a fixed meaning and not a percentage, so its row can be
  // neither edited nor deleted, unlike 0.23 below.
  Select(w, "stawka", -1.0);
  EXPECT_FALSE(w.actEdit->isEnabled());
  EXPECT_FALSE(w.actDelete->isEnabled());
  Select(w, "stawka", 0.23);
  EXPECT_TRUE(w.actEdit->isEnabled());
  EXPECT_TRUE(w.actDelete->isEnabled());
  EXPECT_TRUE(w.actAdd->isEnabled());

  OnModal<TfrmStawProp>([this](TfrmStawProp *p) {
    EXPECT_EQ(p->windowTitle(), "Dodaj nową stawkę VAT");
    EXPECT_TRUE(p->cbxEnabled->isChecked()) << "a new rate is active";
    const QString range = "W polu wartość należy wpisać liczbę dziesiętną pomiędzy 0 a 1.";
    // The value 1 itself is already out of range. Text that is empty or no number gets the same
    // message as a number outside the bounds.
    for (const char *bad : {"1,0", "-0,5", "", "abc"}) {
      p->edtStawka->setText(bad);
      p->accept();
      EXPECT_EQ(LastMsg(), range) << bad;
      EXPECT_TRUE(p->isVisible());
    }
    p->edtStawka->setText("0,15");
    p->accept();
    // Each OK reports one problem and keeps the dialog open. With the rate now valid, the check
    // moves on to the short text and, once that is filled in, to the description.
    EXPECT_EQ(LastMsg(), "Należy wpisać \"Skrótowy opis stawki\".");
    // A short text that prints blank is none, as the description.
    for (const QString &blank : {QStringLiteral("  "), QString(QChar(0x3000)) + QChar(0x200B)}) {
      // The same message is already in the list from the step before; without clearing, the check
      // would pass even if this OK showed nothing.
      Boxes.Shown.clear();
      p->edtSkrot->setText(blank);
      p->accept();
      EXPECT_EQ(LastMsg(), "Należy wpisać \"Skrótowy opis stawki\".");
      EXPECT_TRUE(p->isVisible());
    }
    // Stored in its one form: the blanks typed around it left out.
    p->edtSkrot->setText(QStringLiteral(" 15% ") + QChar(0xFEFF));
    p->accept();
    EXPECT_TRUE(LastMsg().startsWith("Należy wpisać \"Pełny opis stawki\"."));
    // The message carries the dialog's own title as its caption.
    EXPECT_EQ(Boxes.Shown.back().Caption, "Dodaj nową stawkę VAT");
    // A description that prints blank is none.
    for (const QString &blank : {QStringLiteral("  "), QString(QChar(0x3000)) + QChar(0x200B)}) {
      Boxes.Shown.clear();
      p->edtOpis->setText(blank);
      p->accept();
      EXPECT_TRUE(LastMsg().startsWith("Należy wpisać \"Pełny opis stawki\"."));
      EXPECT_TRUE(p->isVisible());
    }
    p->edtOpis->setText("15% (nowa)");
    EXPECT_FALSE(kwtest::SaveScreenshot(p, "TfrmStawProp").isNull());
    p->accept();
    EXPECT_FALSE(p->isVisible());
  });
  // Returns only after the dialog has closed, so the work queued above has run in full and the
  // table can be read at once.
  w.actAdd->trigger();
  // The short text was typed with a blank before it and a blank and U+FEFF after it, and is stored
  // without them.
  EXPECT_EQ(Db("select skrot || '|' || opis || '|' || enabled from vat where stawka = 0.15"),
            "15%|15% (nowa)|1");
  EXPECT_EQ(w.Grid->model()->rowCount(), 17);

  // Editing and cancelling changes nothing; deleting asks first.
  Select(w, "stawka", 0.15);
  OnModal<TfrmStawProp>([](TfrmStawProp *p) {
    EXPECT_EQ(p->windowTitle(), "Edycja stawki VAT");
    EXPECT_EQ(p->edtStawka->text(), "0,15");
    p->edtOpis->setText("zmieniona");
    // The changed description is still in the field when the dialog is cancelled, so the query
    // below would show it if it had been written.
    p->reject();
  });
  w.actEdit->trigger();
  EXPECT_EQ(Db("select opis from vat where stawka = 0.15"), "15% (nowa)");
  // The answer has to be waiting before the action is triggered, because the question is asked
  // inside that call.
  Boxes.Push(mrNo);
  w.actDelete->trigger();
  EXPECT_EQ(LastMsg(), "Czy usunąć wybraną pozycję z tabeli stawek VAT?");
  EXPECT_EQ(Boxes.Shown.back().Caption, "Stawki VAT");
  EXPECT_EQ(Db("select count(*) from vat"), "17");
  Boxes.Push(mrYes);
  w.actDelete->trigger();
  EXPECT_EQ(Db("select count(*) from vat where stawka = 0.15"), "0");

  // Combos of a document type; other controls are left alone.
  QComboBox combo;
  TfrmStawki::PrepareStawkaCombo(&combo, false, 505);
  ASSERT_EQ(combo.count(), 1);
  EXPECT_EQ(combo.itemText(0), "bez rozliczania VAT");
  // The single item of type 505 stands for the code -3.
  EXPECT_EQ(TfrmStawki::ItemIndexToStawka(&combo, 0), -Currency::FromInt(3));
  // The combo held one item and now has eleven, so filling it replaces what it had.
  TfrmStawki::PrepareStawkaCombo(&combo, false, 0);
  EXPECT_EQ(combo.count(), 11);
  // The second part counts ten-thousandths: 800 is 0.08, the second item. 2200 is 0.22, an older
  // rate that this list leaves out, hence -1.
  EXPECT_EQ(TfrmStawki::StawkaToItemsIndex(&combo, Currency::FromParts(0, 800)), 1);
  EXPECT_EQ(TfrmStawki::StawkaToItemsIndex(&combo, Currency::FromParts(0, 2200)), -1);
  EXPECT_EQ(TfrmStawki::ItemIndexToStawka(&combo, -1), Currency());
  // The function takes any widget; one that is not a combo box passes through unchanged.
  QLineEdit edit("x");
  TfrmStawki::PrepareStawkaCombo(&edit, false, 0);
  EXPECT_EQ(edit.text(), "x");
}

// These two windows hide adding and editing altogether instead of greying them out, so only the
// list and deleting are left to check.
TEST_F(DictWindows, UnitsAndPaymentFormsOnlyListAndDelete)
{
  TfrmJMiar jm;
  jm.show();
  EXPECT_FALSE(jm.actEdit->isVisible());
  EXPECT_FALSE(jm.actAdd->isVisible());
  EXPECT_FALSE(jm.btnDodaj->isVisible());
  EXPECT_EQ(jm.Grid->model()->rowCount(), 5);
  EXPECT_FALSE(kwtest::SaveScreenshot(&jm, "TfrmJMiar").isNull());
  Select(jm, "tekst", "metr sześc.");
  Boxes.Push(mrYes);
  jm.actDelete->trigger();
  EXPECT_EQ(LastMsg(), "Czy usunąć wybrane pozycje?");
  // The chosen unit has id 4 in a fresh database. Its translations in jml must go with it, or they
  // would point to a unit that no longer exists.
  EXPECT_EQ(Db("select count(*) from jm where jm_id = 4"), "0");
  EXPECT_EQ(Db("select count(*) from jml where jm_id = 4"), "0");
  EXPECT_EQ(jm.Grid->model()->rowCount(), 4);

  TfrmFormyPlatn f;
  f.show();
  EXPECT_EQ(f.Grid->model()->rowCount(), 2);
  EXPECT_FALSE(f.Grid->isColumnHidden(0));
  EXPECT_FALSE(kwtest::SaveScreenshot(&f, "TfrmFormyPlatn").isNull());
  // No row is chosen by the test here; the window already has a current one when shown, so the
  // question comes up and is answered with no.
  Boxes.Push(mrNo);
  f.actDelete->trigger();
  EXPECT_EQ(Db("select count(*) from formaplatn"), "2");
  Boxes.Push(mrYes);
  Select(f, "tekst", "przelew");
  f.actDelete->trigger();
  // Form 2 is "przelew", the one just deleted; its translations go with it.
  EXPECT_EQ(Db("select count(*) from formatplatnl where forma_id = 2"), "0");
  Select(f, "tekst", "gotówka");
  Boxes.Push(mrYes);
  f.actDelete->trigger();
  EXPECT_FALSE(f.actDelete->isEnabled()) << "an empty table offers no delete";
}

TEST_F(DictWindows, PaymentDialogOffersTheSecondCurrencyOnlyAsACode)
{
  // The format settings are global, so they are put back at the end. The checks in between are
  // EXPECTs, which do not leave the test, so a failed one cannot skip that line.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().ThousandSeparator = u' ';
  TfrmPaymentProp p;
  p.InitiateData(QDate(2026, 3, 5), "EUR", "PLN", Currency::FromParts(1234, 5000));
  EXPECT_EQ(p.cmbWaluta->count(), 2);
  EXPECT_EQ(p.cmbWaluta->currentText(), "EUR");
  // Grouped as amounts are shown, and read back as shown.
  EXPECT_EQ(p.edtKwota->text(), "1 234,50");
  // Reading the shown text gives back the same amount, although it contains the thousands
  // separator; the negative amount below has two of them.
  EXPECT_EQ(ReadNumberField(p.edtKwota, 2).Value, Currency::FromParts(1234, 5000));
  p.InitiateData(QDate(2026, 3, 5), "EUR", "PLN", -Currency::FromParts(1234567, 5000));
  EXPECT_EQ(p.edtKwota->text(), "-1 234 567,50");
  EXPECT_EQ(ReadNumberField(p.edtKwota, 2).Value, -Currency::FromParts(1234567, 5000));
  EXPECT_EQ(p.dtpData->date(), QDate(2026, 3, 5));
  EXPECT_EQ(p.cmbTypPlatn->currentText(), "gotówka");
  EXPECT_EQ(p.cmbTypPlatn->count(), 2);
  // Left in the dialog on purpose: a later InitiateData has to clear it, which the check near the
  // end of the test looks for.
  p.mmoComments->setPlainText("stara");
  p.show();
  EXPECT_FALSE(kwtest::SaveScreenshot(&p, "TfrmPaymentProp").isNull());
  // None of these has exactly three letters, so only the document's currency is offered and the
  // earlier second item is gone.
  for (const char *b : {"", "PLNX", "PL"}) {
    p.InitiateData(QDate(2026, 3, 5), "EUR", b, Currency::FromParts(0, 1250));
    EXPECT_EQ(p.cmbWaluta->count(), 1) << b;
  }
  // 1250 ten-thousandths are 0.125. Two decimals are shown at least, as in "1 234,50", and more
  // only when the amount needs them.
  EXPECT_EQ(p.edtKwota->text(), "0,125");
  // An amount of four decimals is shown in full, never cut to grosze; a
  // payment settles in grosze, so OK refuses it naming the field.
  p.InitiateData(QDate(2026, 3, 5), "EUR", "", Currency::FromParts(12, 3456));
  EXPECT_EQ(p.edtKwota->text(), "12,3456");
  p.accept();
  EXPECT_TRUE(p.isVisible());
  EXPECT_TRUE(LastMsg().contains("Kwota")) << LastMsg().toStdString();
  EXPECT_EQ(p.edtKwota->text(), "12,3456") << "the text stays as it is";
  EXPECT_TRUE(p.mmoComments->toPlainText().isEmpty());
  FormatSettings() = saved;
}

TEST_F(DictWindows, BankAccountsWithTheSwiftCheckAndChoosing)
{
  TfrmBanki w;
  w.show();
  // The table is still empty, so there is no row to edit, delete or choose.
  EXPECT_FALSE(w.actEdit->isEnabled());
  EXPECT_FALSE(w.actDelete->isEnabled());
  EXPECT_FALSE(w.actSelect->isEnabled());
  EXPECT_TRUE(w.lblHint->isVisible());
  EXPECT_TRUE(w.lblHint->text().startsWith("Aby wybrać konto bankowe, zaznacz odpowiednią"));

  OnModal<TfrmBankProp>([this](TfrmBankProp *p) {
    EXPECT_EQ(p->windowTitle(), "Konto bankowe");
    // A new account starts with this name and no number, so the first OK is refused because of the
    // number alone.
    EXPECT_EQ(p->edtNazwa->text(), "Nowe konto");
    p->accept();
    EXPECT_EQ(LastMsg(), "Musisz podać nazwę konta oraz numer rachunku.");
    // An account of blanks, of what the column cannot hold, of what prints
    // blank; so the name.
    for (const QString &blank : {QStringLiteral("   "), QString(QChar(0xFFFE)) + QChar(0x0001),
                                 QString(QChar(0x3000)) + QChar(0x2060)})
      for (const bool account : {true, false}) {
        Boxes.Shown.clear();
        // One field is blank while the other is valid, so each refusal comes from just that field.
        p->edtKonto->setText(account ? blank : QStringLiteral("PL61"));
        p->edtNazwa->setText(account ? QStringLiteral("Nowe konto") : blank);
        p->accept();
        EXPECT_EQ(LastMsg(), "Musisz podać nazwę konta oraz numer rachunku.");
        EXPECT_TRUE(p->isVisible());
      }
    p->edtNazwa->setText("Nowe konto");
    p->edtKonto->setText("PL61 1090 1014 0000 0712 1981 2874");
    // Seven characters, one short of the shorter valid length. The corrected code below only gains
    // a final "P".
    p->edtSwift->setText("WBKPPLP");
    p->accept();
    EXPECT_EQ(LastMsg(), "Należy podać poprawny ośmio- lub jedenastoliterowy kod SWIFT.");
    EXPECT_TRUE(p->isVisible());
    p->edtSwift->setText("WBKPPLPP");
    p->edtNazwa->setText("Główne");
    EXPECT_FALSE(kwtest::SaveScreenshot(p, "TfrmBankProp").isNull());
    p->accept();
  });
  w.actAdd->trigger();
  // No row condition is needed: the refused attempts stored nothing and the table holds this one
  // account.
  EXPECT_EQ(Db("select nazwa || '|' || swift from bank"), "Główne|WBKPPLPP");
  EXPECT_TRUE(w.actSelect->isEnabled());
  EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmBanki").isNull());

  OnModal<TfrmBankProp>([](TfrmBankProp *p) {
    EXPECT_EQ(p->windowTitle(), "Konto bankowe Główne");
    p->edtSwift->clear();
    p->accept();
  });
  w.actEdit->trigger();
  // Clearing the code of an existing account is allowed, since the length check applies only when
  // something is typed.
  EXPECT_EQ(Db("select swift from bank"), "") << "an empty code is accepted";

  // Enter chooses the account: the window closes with OK on it.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The event goes to the grid, which has the keyboard focus in real use; the window has to act on
  // it from there.
  QApplication::sendEvent(w.Grid, &enter);
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(App->adtBank.Field("nazwa").toString(), "Główne");
}

TEST_F(DictWindows, RemarksOfOneKind)
{
  Conn().ExecSQL("insert into uwaga (symbol, tekst, typ) values ('k1', 'Końcowa', 1), ('U1', "
                 "'Umowa pierwsza', 3)");
  TfrmUwagi w;
  // Set before the window is shown, which is when the rows are limited to this kind: of the two
  // remarks only "U1" appears.
  w.Typ = 3;
  w.show();
  ASSERT_EQ(w.Grid->model()->rowCount(), 1);
  EXPECT_EQ(w.Dataset()->Field("symbol").toString(), "U1");
  EXPECT_TRUE(w.lblHint->isVisible());
  OnModal<TfrmUwagiProp>([](TfrmUwagiProp *p) {
    p->edtSymbol->setText("U2");
    p->mmoTekst->setPlainText("Umowa druga\nz drugą linią");
    EXPECT_FALSE(kwtest::SaveScreenshot(p, "TfrmUwagiProp").isNull());
    p->accept();
  });
  w.actAdd->trigger();
  // The dialog has no say in the kind; the new remark takes it from the window, otherwise it would
  // not show up in this list.
  EXPECT_EQ(Db("select typ from uwaga where symbol = 'U2'"), "3");
  EXPECT_EQ(w.Grid->model()->rowCount(), 2);
  EXPECT_FALSE(kwtest::SaveScreenshot(&w, "TfrmUwagi").isNull());

  // An empty text, new or emptied, is refused in words and the dialog stays
  // open; Cancel then leaves the table as it was.
  for (QAction *a : {w.actAdd, w.actEdit})
    for (const QString &typed : {QString(), QStringLiteral(" \n "),
                                 // What the column cannot hold, left out as it is stored.
                                 QString(QChar(0xFFFE)) + QChar(0x0001),
                                 // What prints blank.
                                 QString(QChar(0x3000)) + QChar(0x200B) + "\n" + QChar(0xFEFF)}) {
      Boxes.Shown.clear();
      OnModal<TfrmUwagiProp>([this, typed](TfrmUwagiProp *p) {
        p->mmoTekst->setPlainText(typed);
        p->accept();
        EXPECT_TRUE(p->isVisible());
        // Exactly one message: the refusal must not be followed by a second one, such as an error
        // from the database.
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown.back().Msg, "Pole \"Treść\" nie może być puste");
        EXPECT_EQ(Boxes.Shown.back().DlgType, TMsgDlgType::mtInformation);
        // The refused dialog is still open, and the triggering call below would not return until
        // it is closed.
        p->reject();
      });
      a->trigger();
    }
  // Eight refused attempts, four new and four edited, leave the three remarks with their texts
  // unchanged.
  EXPECT_EQ(Db("select count(*) || ' ' || group_concat(tekst, '|') from "
               "(select tekst from uwaga order by uwaga_id)"),
            "3 Końcowa|Umowa pierwsza|Umowa druga\nz drugą linią");
  w.reject();

  // For maintenance Enter and a double click edit instead of choosing.
  w.actSelect->setVisible(false);
  w.Typ = 2;
  w.show();
  EXPECT_EQ(w.Grid->model()->rowCount(), 0);
  EXPECT_FALSE(w.actDelete->isEnabled());
  EXPECT_FALSE(w.lblHint->isVisible());
  w.reject();
  w.Typ = 1;
  w.show();
  // Set only inside the dialog, so it stays false if Enter opens nothing or opens the wrong
  // remark.
  bool edited = false;
  OnModal<TfrmUwagiProp>([&edited](TfrmUwagiProp *p) {
    edited = p->mmoTekst->toPlainText() == "Końcowa";
    p->reject();
  });
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w.Grid, &enter);
  EXPECT_TRUE(edited);
  // In the choosing mode Enter closes the window, as the bank accounts test shows; here it must
  // stay open.
  EXPECT_TRUE(w.isVisible());
  Boxes.Push(mrYes);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(w.Grid, &del);
  EXPECT_EQ(LastMsg(), "Czy usunąć wybraną pozycję z tabeli?");
  EXPECT_EQ(Db("select count(*) from uwaga where typ = 1"), "0");
}

TEST_F(DictWindows, GridLayoutIsKeptByNameUnlessTheDatabaseIsNew)
{
  // Carries the dragged width from the first window to the next two.
  int width = 0;
  {
    TfrmStawki w;
    w.show();
    // The key is built from the names of the window and its grid, so renaming either one would
    // lose the layouts users have saved.
    EXPECT_EQ(GridLayoutName(w.Grid), "TERVANE\\Kwotix3\\Grids2\\frmStawkigrStawki");
    EXPECT_EQ(w.Grid->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(w.Grid->alternatingRowColors());
    // Worked out before dragging, so the check below proves that the drag really moved the edge by
    // 77 pixels.
    width = w.Grid->columnWidth(3) + 77;
    dicttest::DragColumnEdge(w.Grid, 3, 77);
    ASSERT_EQ(w.Grid->columnWidth(3), width);
    // Closing the window is what saves the layout; the next window, a new object, can only get the
    // width from the registry.
    w.reject();
  }
  {
    TfrmStawki w;
    w.show();
    EXPECT_EQ(w.Grid->columnWidth(3), width) << "restored from the registry";
    w.reject();
  }
  // Marks the database as new, and the saved layout is then passed over although it is still in
  // the registry.
  Settings->DbMain()->SetBoolean("NewDbFirstRun", true);
  {
    TfrmStawki w;
    w.show();
    EXPECT_NE(w.Grid->columnWidth(3), width);
  }
  // Remarks keep the default row height.
  TfrmUwagi u;
  u.show();
  // The rates window above uses 17, so the row height is set for each window on its own.
  EXPECT_EQ(u.Grid->verticalHeader()->defaultSectionSize(), 45);
}

// Columns are sized to what they show when the first rows come, and a layout
// the user did not make is not kept.
TEST_F(DictWindows, ColumnsFitTheFirstRowsAndOnlyTheUsersLayoutIsKept)
{
  TDbDataset &k = App->adtKontrahent;
  ASSERT_TRUE(NeedDataset(k));
  const QString key = "TERVANE\\Kwotix3\\Grids2\\frmKontrahenciDBGrid1";
  // Opens the key for reading only, so asking does not create the very key it looks for.
  auto saved = [&key] {
    TRegistry reg;
    return reg.OpenKeyReadOnly(key) && reg.ValueExists("Columns");
  };
  const QString name = "Przedsiębiorstwo Handlowo-Usługowe Zażółć";
  {
    TfrmKontrahenci w;
    w.show();
    ASSERT_EQ(w.Grid->model()->rowCount(), 0);
    auto *m = dynamic_cast<TDbDatasetModel *>(w.Grid->model());
    ASSERT_NE(m, nullptr);
    int nazwa = -1, nip = -1, uwagi = -1;
    // Columns are looked up by field name, so the test does not depend on their order; an index of
    // -1 would mean that the field has no column.
    for (int c = 0; c < m->columnCount(); ++c) {
      const QString f = m->ColumnField(c);
      nazwa = f == "nazwa" ? c : nazwa;
      nip = f == "nip" ? c : nip;
      uwagi = f == "uwagi" ? c : uwagi;
    }
    ASSERT_GE(nazwa, 0);
    const QFontMetrics fm(w.Grid->font());
    EXPECT_LT(w.Grid->columnWidth(nazwa), fm.horizontalAdvance(name)) << "header wide only";
    Conn().ExecSQL("insert into kontrahent (symbol, nazwa, adres, nip, uwagi) values ('P', :n, "
                   "'ul. Długa 1', '5260250274', :u)",
                   {{"n", name}, {"u", QString("Bardzo długa uwaga ").repeated(20)}});
    // The row is written past the dataset, so the open window learns of it only through this
    // refresh, and that is the moment the columns are sized.
    k.Refresh();
    ASSERT_EQ(w.Grid->model()->rowCount(), 1);
    EXPECT_GE(w.Grid->columnWidth(nazwa), fm.horizontalAdvance(name)) << "the name fits";
    EXPECT_GE(w.Grid->columnWidth(nip), fm.horizontalAdvance("5260250274"));
    // The remark repeats its text twenty times, far wider than the limit, so the column stops at
    // exactly the maximum.
    EXPECT_EQ(w.Grid->columnWidth(uwagi), KMaxAutoColumnWidth) << "within the maximum";
    kwtest::SaveScreenshot(&w, "contractors_first_row");
    // The widths did change, but by the automatic fit and not by the user, so closing must save
    // nothing.
    w.reject();
  }
  EXPECT_FALSE(saved()) << "a layout the user did not make";
  {
    TfrmKontrahenci w;
    w.show();
    // Dragging an edge by 40 pixels, as a user would, is the one difference from the first window
    // and the reason the layout is saved this time.
    dicttest::DragColumnEdge(w.Grid, 1, 40);
    w.reject();
  }
  EXPECT_TRUE(saved()) << "the user's widths are kept";
}

TEST_F(DictWindows, WithoutADatabaseTheWindowSaysSo)
{
  Module->CloseDatabase(Module->MainADConnection);
  TfrmStawki w;
  // The call returns mrNone at once with a message, so no dialog work has to be queued here.
  EXPECT_EQ(ShowDictWindow(&w), mrNone);
  EXPECT_EQ(LastMsg(), "Brak połączenia z bazą danych.");
}

// The payment's date, shown with "/", reads a date typed over it as typed.
TEST_F(DictWindows, PaymentDateTypedOverTheShownOneIsReadAsTyped)
{
  TfrmPaymentProp p;
  p.InitiateData(QDate(2026, 3, 5), "EUR", "PLN", Currency::FromParts(1, 0));
  p.show();
  EXPECT_EQ(p.dtpData->text(), "2026/03/05");
  // Types dates into the field and reads each one back through the callback. The last one stays in
  // the field, which is why the text below differs from the date set at the start.
  kwtest::CheckTypedDates(p.dtpData, "Data", [&p] { return p.dtpData->date(); });
  EXPECT_EQ(p.dtpData->text(), "2031/03/02");
}

} // namespace
