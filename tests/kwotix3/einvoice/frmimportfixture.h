/*
 * Runs the import dialog against a real database and checks what arrives in the tables. Base
 * supplies the application, the home folder and the database module, and a derived class opens the
 * database, so the Expect methods can be run unchanged on more than one engine. A test writes its
 * files into Folder, RunImport names that folder and presses the button, and Rows, Count and the
 * dialog's labels then tell the outcome. Error messages and file dialog requests are collected in
 * members instead of appearing on screen. SetUp has to open the database before it makes the
 * dialog, and TearDown undoes these steps before Base's own.
 */
#pragma once

// "Import danych" driven offscreen over a fresh database of the engine Base
// gives, with first-generation files laid out byte by byte.
#include "core/usermessage.h"
#include "einvoice/ui/frmimport.h"
#include "kwotix3/core/appdbfixture.h"
#include "kwotix3/einvoice/dataimpfiles.h"
#include "support/polishnames.h"
#include "support/scriptedmessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace frmimporttest {

using namespace dataimptest;
namespace fs = std::filesystem;

// Windows-1250 bytes: "ŚRUBA", "Żółć".
inline const std::string KSrubaUpper = "\x8CRUBA";
inline const std::string KZolc = "\xAF\xF3\xB3\xE6";

// Base is a template parameter, so its members are not found by plain name: App and Home are
// brought in by using, Module is reached through this.
template <class Base> class FrmImportFixture : public Base
{
protected:
  using Base::App;
  using Base::Home;

  // Has to leave Module->MainADConnection connected, which SetUp asserts straight afterwards.
  virtual void OpenDb() = 0;
  void SetUp() override
  {
    Base::SetUp();
    // A skip inside Base::SetUp returns from that function alone. Without this check the set-up
    // would go on without a usable database.
    if (this->IsSkipped())
      return;
    OpenDb();
    ASSERT_TRUE(C().Connected());
    SetErrorMessageHook([this](const QString &t) { Errors << t; });
    Dlg = std::make_unique<TfrmImport>(*App);
    // Takes the place of the file dialog. Each call is noted and answered with the next entry of
    // Chosen; once those run out, the blank answer counts as a cancelled dialog.
    Dlg->OpenFileName = [this](const QString &dir, const QString &file) {
      Asked << dir + "|" + file;
      return Chosen.isEmpty() ? QString() : Chosen.takeFirst();
    };
    Folder = Home.home() / "kwotix1";
    fs::create_directories(Folder);
  }
  void TearDown() override
  {
    // The dialog goes first because it works on App, which belongs to Base. The hook is cleared as
    // well, since its lambda points to this fixture and would outlive it.
    Dlg.reset();
    SetErrorMessageHook(nullptr);
    Base::TearDown();
  }
  TDbConnection &C() { return this->Module->MainADConnection; }

  QString Q(const fs::path &p) { return QString::fromStdString(p.string()); }
  // Writes a whole file. It hides the function of the same name in dataimptest, which appends one
  // record, so that one has to be called with its namespace.
  void PutKontr(const std::string &bytes) { kwtest::WriteFile(Folder / "kontrahenci.db", bytes); }
  void PutTow(const std::string &bytes) { kwtest::WriteFile(Folder / "towary.db", bytes); }
  // Shows the dialog, names the folder and runs the import.
  void RunImport()
  {
    // Shown before the folder is named, because a show can clear the folder field when it detects
    // the first generation. The click returns when the import has ended, so callers can check
    // results at once.
    Dlg->show();
    Dlg->edtFolder->setText(Q(Folder));
    Dlg->btnKwotixImport->click();
  }
  // Gives each row as its fields joined by "|". A NULL comes out as an empty field.
  QStringList Rows(const QString &sql)
  {
    QStringList r;
    TDbQuery q(&C());
    q.SetSQL(sql);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      QStringList f;
      for (int i = 0; i < q.FieldCount(); ++i) {
        // Numbers as numbers: the engines give 12.5 and 12.5000.
        QString v = q.Field(i).toString();
        bool ok = false;
        // Text that reads as a number is rewritten too, so a symbol "007" would come back as "7",
        // while "22 333" stays as it is. Fifteen digits keep a tax number such as 5260250274 out
        // of exponent form.
        const double d = v.toDouble(&ok);
        f << (ok ? QString::number(d, 'g', 15) : v);
      }
      r << f.join('|');
    }
    return r;
  }
  int Count(const QString &table)
  {
    return C().ExecSQLScalar("select count(*) from " + table).toInt();
  }

  // The main path on this engine: duplicates by trimmed name in any case,
  // the columns filled, prices and names only where set.
  void ExpectImportOfBothFiles()
  {
    // These two rows are the duplicates to be met: "BETA" and the upper-case form of "śruba" in
    // the files must match them, which takes case folding of Polish letters too. Their old values
    // must survive.
    C().ExecSQL("insert into kontrahent (symbol, nazwa, adres, uwagi) values ('B', 'beta', "
                "'stary adres', 'stare')");
    C().ExecSQL("insert into towar (symbol, nazwa) values ('S', 'śruba')");
    // Taken before the import, so the later check counts new prices whatever the table already
    // held.
    const int prices = Count("tow_cena");
    // "ALFA " repeats a record of the same file, "BETA" one in the database. The discount is held
    // in ten-thousandths: 125000 becomes 12.5.
    PutKontr(KontrFile(4, {{"", "", " Alfa ", " ul. D\xB3uga 1 ", "", "111", "22 333", "a@a.pl",
                            "www.a.pl", " uwagi ", 125000, "Jan"},
                           {"", "", "ALFA ", "inna", "", "999"},
                           {"", "", "BETA", "nowy adres", "", "5"},
                           {"", "", KZolc, "ul. Polna", " 00-001 Miasto "}}));
    // Prices are in ten-thousandths as well, 99900 becoming 9.99, and so are the rates, 2300
    // becoming 0.23.
    PutTow(TowFile(
        3,
        {{"Kubek", "23.41", "szt", "Becher", "Mug", "Stk", "pcs", 125000, true, 40000, false, 2300},
         {" " + KZolc + " ", "", "kg", "", "", "", "", 99900, false, 0, false, 800},
         {KSrubaUpper, "", "szt", "Schraube", "", "", "", 10000, false, 0, false, 2300}}));
    kwtest::ScriptedMessages boxes;
    RunImport();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Dlg->lblAction->text(), "Zakończono importowanie");
    EXPECT_TRUE(Dlg->btnKwotixImport->isEnabled());
    EXPECT_EQ(Dlg->ProgressBar1->value(), 0);
    EXPECT_EQ(Dlg->lblProgress->text(), "");

    // The symbol is the name in capitals. The address joins two fields of the file with a line
    // break, which stays even when the second is blank. The seeded row keeps its old address.
    EXPECT_EQ(Rows("select symbol, nazwa, adres, nip, osoba, telefon, email, stronawww, uwagi, "
                   "rabat, data from kontrahent order by kontr_id"),
              QStringList({"B|beta|stary adres||||||stare||",
                           "ALFA|Alfa|ul. Długa 1\r\n|111|Jan|22 333|a@a.pl|www.a.pl|uwagi|12.5|" +
                               QDate::currentDate().toString(Qt::ISODate),
                           "ŻÓŁĆ|Żółć|ul. Polna\r\n00-001 Miasto|||||||0|" +
                               QDate::currentDate().toString(Qt::ISODate)}));
    // Goods are taken by name, and in the file "Żółć" begins with a space, which puts it ahead of
    // "Kubek".
    EXPECT_EQ(Rows("select symbol, nazwa, pkwiu, jm from towar order by towar_id"),
              QStringList({"S|śruba||", "ŻÓŁĆ|Żółć||kg", "KUBEK|Kubek|23.41|szt"}));
    EXPECT_EQ(Count("tow_cena") - prices, 2);
    EXPECT_EQ(Rows("select t.nazwa, c.cena, case when c.jestbrutto then 1 else 0 end, c.waluta, "
                   "c.stawkavat from tow_cena c "
                   "join towar t on t.towar_id = c.towar_id order by c.cena_id"),
              QStringList({"Żółć|9.99|0|PLN|0.08", "Kubek|12.5|1|PLN|0.23"}));
    // The skipped "śruba" must not add its German name "Schraube" to the existing row.
    EXPECT_EQ(Rows("select t.nazwa, n.jezyk, n.nazwa from tow_nazwa n join towar t on "
                   "t.towar_id = n.towar_id order by n.jezyk"),
              QStringList({"Kubek|DE|Becher", "Kubek|EN|Mug"}));
  }

  // Numbers no column holds (MariaDB's columns bound both engines): the
  // record is named and left out, the others come (in the files' order, by
  // name), alike on both engines. A
  // discount of -5 %, a price of -1,00 and a rate of 5 fit their columns and
  // the dialogs take them as well.
  void ExpectNumbersNoColumnHoldsLeftOut()
  {
    // In ten-thousandths, 1500000 is a discount of 150 and goes past the limit of 99.9999, while
    // -50000 is -5 and fits.
    PutKontr(KontrFile(4, {{"", "", "Dobry", "a", "", "", "", "", "", "", 50000},
                           {"", "", "Za du\xBFy", "b", "", "", "", "", "", "", 1500000},
                           {"", "", "Ujemny", "c", "", "", "", "", "", "", -50000},
                           {"", "", "Ogromny", "d", "", "", "", "", "", "", 21474836470000}}));
    // The price of "Drogi" comes to 10 to the 12th, far above 99 999 999.9999. The rate 50000
    // means 5 and passes; the last one means 10 to the 10th and does not.
    PutTow(TowFile(
        3, {{"Dobry", "", "szt", "", "", "", "", 100000, false, 0, false, 2300},
            {"Drogi", "", "szt", "", "", "", "", 10000000000000000, false, 0, false, 2300},
            {"Ujemny", "", "szt", "", "", "", "", -10000, false, 0, false, 2300},
            {"Stawka 5", "", "szt", "", "", "", "", 10000, false, 0, false, 50000},
            {"Stawka 1e10", "", "szt", "", "", "", "", 10000, false, 0, false, 100000000000000}}));
    const int prices = Count("tow_cena");
    kwtest::ScriptedMessages boxes;
    RunImport();
    // Records left out raise no message box and no error. They are reported in the label once the
    // import ends.
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    const QString rabat = "Liczba w polu \"Rabat [%]\" jest poza zakresem, który można zapisać w "
                          "bazie danych: dozwolone są liczby od -99,9999 do 99,9999.";
    // Contractors come before goods, and by name within each: "Ogromny" is reported ahead of "Za
    // duży", though the file has them the other way round.
    EXPECT_EQ(Dlg->lblAction->text(),
              "Zakończono importowanie z błędami.\n"
              "Pominięto kontrahenta \"Ogromny\": " +
                  rabat + "\nPominięto kontrahenta \"Za duży\": " + rabat +
                  "\nPominięto towar \"Drogi\": Liczba w polu \"Cena\" jest poza zakresem, który "
                  "można zapisać w bazie danych: dozwolone są liczby od -99 999 999,9999 do "
                  "99 999 999,9999."
                  "\nPominięto towar \"Stawka 1e10\": Liczba w polu \"Stawka VAT\" jest poza "
                  "zakresem, który można zapisać w bazie danych: dozwolone są liczby od -99,9999 "
                  "do 99,9999.");
    EXPECT_EQ(Rows("select nazwa, rabat from kontrahent order by kontr_id"),
              QStringList({"Dobry|5", "Ujemny|-5"}));
    // Rows are ordered by cena_id, so dropping as many as there were before leaves the ones this
    // import added.
    EXPECT_EQ(Rows("select t.nazwa, c.cena, c.stawkavat from tow_cena c join towar t on "
                   "t.towar_id = c.towar_id order by c.cena_id")
                  .mid(prices),
              QStringList({"Dobry|10|0.23", "Stawka 5|1|5", "Ujemny|-1|0.23"}));
  }

  // The close button during the contractors: those so far are kept, the
  // goods handle one record, the dialog closes when the import returns.
  void ExpectCancelDuringContractors()
  {
    PutKontr(KontrFile(3, {{"", "", "K1", "a"}, {"", "", "K2", "a"}, {"", "", "K3", "a"}}));
    PutTow(TowFile(0, {{"T1"}, {"T2"}, {"T3"}}));
    const int before = Count("kontrahent");
    // Queued before the import starts. It fires when the import first lets events through, which
    // is after K1 has been stored.
    QTimer::singleShot(0, Dlg->btnClose, &QPushButton::click);
    // open() returns at once, unlike exec(), so the import can be started from here while the
    // dialog is modal.
    Dlg->open();
    Dlg->edtFolder->setText(Q(Folder));
    Dlg->btnKwotixImport->click();
    EXPECT_EQ(Rows("select nazwa from kontrahent order by kontr_id").mid(before),
              QStringList({"K1"}));
    EXPECT_EQ(Rows("select nazwa from towar"), QStringList({"T1"}));
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_EQ(Dlg->result(), QDialog::Rejected);
  }

  // Names with every Polish letter beside every other, in the Windows code
  // page the files hold, arrive as they were written (none read as UTF-8
  // because its bytes happen to form it).
  void ExpectPolishNamesAsWritten()
  {
    const std::vector<kwtest::PolishName> names = kwtest::PolishPairNames();
    FileBytes k, t;
    // The header is the version in two bytes and the record count in four. The count has to equal
    // the number of records appended below.
    k.U16(4).I32(int32_t(names.size()));
    t.U16(3).I32(int32_t(names.size()));
    QStringList expected;
    for (const kwtest::PolishName &n : names) {
      const std::string bytes = n.Cp1250.toStdString();
      dataimptest::PutKontr(k, 4, {"", "", bytes, bytes, "", "", "", "", "", bytes, 0, bytes});
      dataimptest::PutTow(t, 3,
                          {bytes, "", "szt", bytes, "", "", "", 10000, false, 0, false, 2300});
      // Name, address, person and remarks all come from the same bytes. The address ends in a line
      // break because its second field is blank.
      expected << n.Text + "|" + n.Text + "\r\n|" + n.Text + "|" + n.Text;
    }
    PutKontr(k.B);
    PutTow(t.B);
    kwtest::ScriptedMessages boxes;
    RunImport();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Dlg->lblAction->text(), "Zakończono importowanie");
    // Both sides are sorted here by the same rule, so the order in which an engine returns the
    // rows does not matter.
    expected.sort();
    QStringList kontr = Rows("select nazwa, adres, osoba, uwagi from kontrahent");
    kontr.sort();
    EXPECT_EQ(kontr, expected);
    // An inner join: a goods item that lost its German name would be missing from the result and
    // fail the comparison.
    QStringList goods = Rows("select t.nazwa, n.nazwa from towar t join tow_nazwa n on "
                             "n.towar_id = t.towar_id and n.jezyk = 'DE'");
    goods.sort();
    QStringList expectedGoods;
    for (const kwtest::PolishName &n : names)
      expectedGoods << n.Text + "|" + n.Text;
    expectedGoods.sort();
    EXPECT_EQ(goods, expectedGoods);
    EXPECT_EQ(Rows("select symbol from kontrahent where nazwa = 'CIĘŻAR S.A.'"),
              QStringList({"CIĘŻAR S.A."}));
  }

  // The old program writes a file from its start and never shortens it: a
  // contractor deleted or a name shortened leaves the old bytes after the
  // records. Both files are read to their count and imported whole.
  void ExpectFilesTheOldProgramLeft()
  {
    const std::string kontrBefore = KontrFile(4, {{"", "", "Alfa Długa Nazwa", "ul. Polna 1"},
                                                  {"", "", "Beta", "b"},
                                                  {"", "", "Gamma", "c"}});
    // Between the two states "Beta" is deleted and the first name is shortened, the two ways a
    // file gets shorter.
    const std::string kontrAfter =
        KontrFile(4, {{"", "", "Alfa", "ul. Polna 1"}, {"", "", "Gamma", "c"}});
    const std::string towBefore =
        TowFile(3, {{"Kubek duży", "", "szt", "", "", "", "", 10000, false, 0, false, 2300},
                    {"Talerz", "", "szt", "", "", "", "", 20000, false, 0, false, 2300}});
    const std::string towAfter =
        TowFile(3, {{"Kubek", "", "szt", "", "", "", "", 10000, false, 0, false, 2300}});
    // The new content must be shorter, otherwise no old bytes would remain behind it; if it were
    // longer, substr below would throw.
    ASSERT_LT(kontrAfter.size(), kontrBefore.size());
    ASSERT_LT(towAfter.size(), towBefore.size());
    // New bytes from the start, then the tail of the old file from that position on, so the length
    // stays that of the old file.
    PutKontr(kontrAfter + kontrBefore.substr(kontrAfter.size()));
    PutTow(towAfter + towBefore.substr(towAfter.size()));
    kwtest::ScriptedMessages boxes;
    RunImport();
    // The streamed part is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown.front().Msg.toStdString();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(Dlg->lblAction->text(), "Zakończono importowanie");
    EXPECT_EQ(Rows("select nazwa from kontrahent order by nazwa"), QStringList({"Alfa", "Gamma"}));
    // 10000 is a price of 1. "Talerz" lies past the count, in the old tail, and must not be
    // imported.
    EXPECT_EQ(Rows("select t.nazwa, c.cena from towar t join tow_cena c on c.towar_id = "
                   "t.towar_id"),
              QStringList({"Kubek|1"}));
  }

  // Messages caught by the hook set in SetUp, in the order they came.
  QStringList Errors;
  QStringList Asked;  // "folder|file" the file dialog was opened with
  QStringList Chosen; // its answers in turn
  fs::path Folder;
  std::unique_ptr<TfrmImport> Dlg;
};

} // namespace frmimporttest
