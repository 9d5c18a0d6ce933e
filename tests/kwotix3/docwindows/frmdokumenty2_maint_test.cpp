#include "docwindows/dokrowcheck.h"
#include "kwotix3/docwindows/dokumentyfixture.h"

namespace {

using doklisttest::DokActionsTest;

class DokMaintTest : public DokActionsTest
{
protected:
  QStringList LinesSince(qsizetype From) { return AppLog().Lines().mid(From); }
  // The log lines after a run, without their date.
  QStringList Run(const std::function<void()> &fn)
  {
    const qsizetype from = AppLog().Lines().size();
    fn();
    // The run's own lines: under "TEST" or without date and source.
    static const QRegularExpression test("^[0-9-]+ [0-9:]+: \\[TEST\\]: "),
        other("^[0-9-]+ [0-9:]+: \\[");
    QStringList r;
    for (QString l : LinesSince(from))
      if (l.contains(test))
        r << l.remove(test);
      else if (!l.contains(other))
        r << l;
    return r;
  }
  void DropBlob(int label)
  {
    C().ExecSQL("delete from dokblob where dok_id = :d", {{"d", Ids[label]}});
  }
  std::unique_ptr<TDokStore> Store() { return std::make_unique<TDokStore>(C(), AppDataModule()); }
  void SetInfo(int label, const QString &text)
  {
    auto s = Store();
    auto *d = dynamic_cast<TDokSprzedazy *>(s->OpenDokToMemory(Ids[label]));
    ASSERT_NE(d, nullptr);
    d->Sprzedawca().SetInfoText(text);
    d->Sprzedawca().SetPrintInfo(true);
    s->UpdateDok(s->DokLoader);
  }
  QString Info(int label)
  {
    auto s = Store();
    return dynamic_cast<TDokSprzedazy *>(s->OpenDokToMemory(Ids[label]))->Sprzedawca().InfoText();
  }
  QByteArray Blob(int label)
  {
    return C()
        .ExecSQLScalar("select fileblob from dokblob where dok_id = :d", {{"d", Ids[label]}})
        .toByteArray();
  }
};

TEST_F(DokMaintTest, StartTestLogsTheFirstDifferenceOfEachRowAndGoesOnAfterALoadError)
{
  // A temporary WZ keeps no currency in its row.
  {
    auto s = Store();
    doklisttest::IssueDocument(*s, {12, 199, "WZ/1/26", {2026, 2, 6}, 1, true});
    const int id = C().ExecSQLScalar("select max(dok_id) from dokument").toInt();
    auto *d = dynamic_cast<TDokSprzedazy *>(s->OpenDokToMemory(id));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Waluta(), "PLN");
    // Its stored due date is empty as well; with one the due date would be
    // reported first.
    d->SetTerminPlatnosci(QDate());
    s->UpdateDok(s->DokLoader);
  }
  DropBlob(1);
  SetRow(2, "dok_typ = 502");
  SetRow(3, "jezyk = 2");
  SetRow(4, "numer = 'ZAL/9/25', waluta = 'EUR'"); // the number comes first
  SetRow(5, "datawyst = '2025-12-30'");
  SetRow(6, "termin = null");
  SetRow(7, "kontr_id = 1");
  // A document without a buyer whose row an older import wrote with NULL:
  // the same as the -1 issuing stores, so only its currency is reported.
  SetRow(8, "waluta = 'EUR', kontr_id = null");
  SetRow(10, "dozaplaty = 1");
  const QString guid11 =
      C().ExecSQLScalar("select guid from dokument where dok_id = :d", {{"d", Ids[11]}}).toString();
  SetRow(11, "guid = 'X'");
  Show();
  const QStringList lines = Run([this] { Dok->StartTest(); });
  ASSERT_EQ(lines.size(), 13) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "Rozpoczęto sprawdzanie poprawności dokumentów.");
  EXPECT_TRUE(lines[1].startsWith("1:  OpenDokToMemory: Nie można załadować dokumentu. Strumień ma "
                                  "zerową długość."))
      << lines[1].toStdString();
  const QStringList expected = {
      "2:  Nieprawidłowy typ dokumentu.",
      "3:  Nieprawidłowy język.",
      "4:  Nieprawidłowy numer.",
      "5:  Nieprawidłowa data wystawienia.",
      "6:  Nieprawidłowy termin płatności.",
      "7:  Nieprawidłowy ID nabywcy.",
      "8:  Nieprawidłowa waluta.",
      // An accounting note's row keeps no sale date.
      "9:  Nieprawidłowa data sprzedaży.",
      "10:  Nieprawidłowa suma dokumentu.",
      "11:  Załadowany dokument ma nieprawidłowy GUID: " + guid11,
      "12:  Nieprawidłowa waluta.",
  };
  EXPECT_EQ(lines.mid(2), expected);
  EXPECT_EQ(Dok->qDokumenty.RecNo(), 11);
  // Only reported: nothing was stored.
  EXPECT_EQ(Dok->qDokumenty.Connection
                ->ExecSQLScalar("select numer from dokument where dok_id = :d", {{"d", Ids[4]}})
                .toString(),
            "ZAL/9/25");
}

TEST_F(DokMaintTest, BankLinesGoFromTheSellerTextOfConsistentDocumentsOnly)
{
  SetInfo(1, "Firma X\r\nING Bank Śląski 12 1050\r\n  62 1020 0000\r\ntel. 123");
  SetInfo(2, "Firma X\r\n\r\ntel. 123\r\n\r\n  \r\n");
  SetInfo(3, "Firma X\r\n\r\ntel. 123");
  SetInfo(8, "Firma X\r\nING 1");
  SetRow(8, "numer = 'FV/99/26'");
  DropBlob(11);
  const QByteArray blob3 = Blob(3), blob8 = Blob(8);
  Show();
  const QStringList lines = Run([this] { Dok->RemoveSprzedInfo(); });
  ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
  EXPECT_EQ(lines[0], "Rozpoczęto korygowanie danych sprzedawcy. Zostaną usunięte linie "
                      "zaczynające się od \"ING\" oraz od \"62\".");
  EXPECT_EQ(lines.mid(1, 4),
            QStringList({"1:  Zmodyfikowano informację sprzedawcy.",
                         "2:  Zmodyfikowano informację sprzedawcy.", "8:  Nieprawidłowy numer.",
                         "9:  Nieprawidłowa data sprzedaży."}));
  EXPECT_TRUE(lines[5].startsWith("11:  OpenDokToMemory:")) << lines[5].toStdString();
  EXPECT_EQ(Info(1), "Firma X\r\ntel. 123");
  // The empty line in the middle stays.
  EXPECT_EQ(Info(2), "Firma X\r\n\r\ntel. 123");
  EXPECT_EQ(Blob(3), blob3);
  EXPECT_EQ(Blob(8), blob8);
  EXPECT_EQ(Dok->qDokumenty.RecNo(), Dok->qDokumenty.RecordCount() - 1);
}

TEST(DokRowCheck, BankLinesFromTheLastLineUp)
{
  const struct
  {
    const char *In, *Out;
    bool Removed;
  } cases[] = {
      {"a\r\n\r\nb", "a\r\n\r\nb", false},
      {"a\nb\n\n", "a\r\nb", true},
      // Once the bank line at the end is gone the empty line is the last one.
      {"a\r\n\r\nING 1", "a", true},
      {"ING\r\na", "a", true},
      {"Ing 1\r\n162", "Ing 1\r\n162", false},
      {"", "", false},
  };
  for (const auto &c : cases) {
    QString t = QString::fromUtf8(c.In);
    EXPECT_EQ(dokrowcheck::RemoveBankLines(t), c.Removed) << c.In;
    EXPECT_EQ(t, QString::fromUtf8(c.Out)) << c.In;
  }
}

TEST_F(DokMaintTest, HiddenPanelCheckRunsOverAllBuyersAndYearsAndClosesTheTable)
{
  RegisterDokumentyWindows(*W);
  Db().SetInteger("DefDokYearIndex", 1); // the current year only
  const QStringList lines =
      Run([this] { W->OpenWindow("TfrmDokumenty2.StartTest", "Kontrola dokumentów"); });
  // In a list of one year the note would not be the ninth row.
  EXPECT_EQ(lines, QStringList({"Rozpoczęto sprawdzanie poprawności dokumentów.",
                                "9:  Nieprawidłowa data sprzedaży."}));
  ASSERT_NE(Dokumenty2Window(), nullptr);
  EXPECT_FALSE(Dokumenty2Window()->isVisible());
}

} // namespace
