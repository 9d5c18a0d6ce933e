/*
 * Exercises the base document through a small subclass: the state after clearing, change
 * notifications, issuing, captions, languages, and the XML body in both directions. Each test gets
 * its documents from NewDok, which reloads the print texts first, because those texts and the
 * language in force are global and an earlier test may have changed them. Bodies go to the reader
 * either through ErrorOf, which turns a thrown error into its message, or through a parser built
 * in the test. The closing test damages a stored body at random and checks that every outcome is a
 * refusal or a body that reproduces itself.
 */
#include "core/helpers.h"
#include "documents/doktypes.h"
#include "documents/dokument.h"
#include "documents/langtexts.h"

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

// A kind of its own: adds one element and one setting, and reads its element
// by scanning the body again from the start position, as every class level
// does.
class TTestDok : public TDokument
{
public:
  explicit TTestDok(int32_t typ = 30) : TDokument(typ) {}
  QString Extra;
  // Counts the ScanXml calls, so that the round-trip test can check that one load scans the body
  // once at this class level.
  int Scans = 0;

  void Clear() override
  {
    // The base clears first and the own setting is added after it. That puts DokTestOwn at the end
    // of the list, where the written body is expected to show it as the last element of
    // Ustawienia.
    TDokument::Clear();
    Extra.clear();
    Stngs().AddEmptyItem("DokTestOwn");
  }
  void WriteData(QString &Body) override
  {
    // The base writes its elements first, so Extra follows the settings block. The closing root
    // tag is not written here: it must come after whatever the subclasses add.
    TDokument::WriteData(Body);
    Body += "  <Extra>" + EscapeXmlQuoted(Extra) + "</Extra>\r\n";
  }
  void ScanXml(TXmlParser &Parser, qsizetype Start) override
  {
    // The base moves the parser forward through the body. Without the jump back to Start, the loop
    // below would go on from where the base stopped and could miss Extra.
    TDokument::ScanXml(Parser, Start);
    Parser.JumpTo(Start);
    ++Scans;
    QString name, text;
    while (Parser.Scan()) {
      switch (Parser.CurPartType) {
      case TXmlPartType::ptStartTag:
        name = Parser.CurName;
        text.clear();
        break;
      case TXmlPartType::ptContent:
      case TXmlPartType::ptCData:
        // Content is appended, not assigned, because one element may arrive in several parts, for
        // example plain text followed by a CDATA section.
        text += Parser.CurContent;
        break;
      case TXmlPartType::ptEndTag:
        // The test uses the name remembered from the last start tag, not that of the end tag, so
        // an end tag naming another element does no harm here. Clearing the name afterwards keeps
        // the end tag of an enclosing element from being taken as a second end of the inner one.
        if (name == "Extra")
          Extra = text;
        name.clear();
        break;
      default:
        break;
      }
    }
  }
};

// Print texts of languages 0 and 2 that show where they came from.
void LoadTexts()
{
  // "Faktura PL" differs on purpose from the kind name "Faktura", so a caption shows whether it
  // came from the print texts or from the kind. Language 2 has no Faktura entry.
  LangLists()[0].SetLines(
      {"Faktura=Faktura PL", "FakturaVat=Faktura VAT", "Oryginal=ORYGINAŁ", "Kopia=KOPIA"});
  LangLists()[2].SetLines({"FakturaVat=Rechnung", "Oryginal=ORIGINAL", "Kopia=KOPIE"});
  SetLangTexts(0);
}

// Gives a cleared document with the texts of language 0 in force. Clear is called from outside
// because a call made in the base constructor would not reach the override, and DokTestOwn would
// then be absent from the settings.
std::unique_ptr<TTestDok> NewDok(int32_t typ = 30)
{
  LoadTexts();
  auto d = std::make_unique<TTestDok>(typ);
  d->Clear();
  return d;
}

// Loads a body and returns the error message, or the literal "no error" when it was accepted. An
// exception of a type outside Exception is not caught, so it fails the test instead of passing for
// a refusal.
QString ErrorOf(TDokument &d, const QString &body)
{
  TXmlParser p;
  p.LoadFromText(body);
  try {
    d.LoadFromXmlParser(p);
  } catch (const Exception &e) {
    return e.Message();
  }
  return "no error";
}

// Wraps the inner elements in a declaration and a root. The root's start tag comes from the caller
// but the closing tag is fixed, so a test with another root name has to replace it.
QString Body(const QString &root, const QString &inner = {})
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + root + "\r\n" + inner +
         "</KwotixDokument>\r\n";
}

TEST(Dokument, NewDocumentDefaults)
{
  auto d = NewDok();
  EXPECT_EQ(d->Numer(), "1");
  EXPECT_EQ(d->ID(), -1);
  EXPECT_FALSE(d->Wystawiony());
  EXPECT_EQ(d->Wersja(), 3002);
  EXPECT_EQ(d->Jezyk(), 0);
  EXPECT_EQ(d->PrintMode(), 2);
  EXPECT_EQ(d->NumerId(), -1);
  EXPECT_EQ(d->Num_num(), -1);
  EXPECT_FALSE(d->Printed());
  EXPECT_FALSE(d->Modified());
  EXPECT_FALSE(d->Loaded());
  // Reading NeedRefresh resets it, so the order of these two lines matters: the first sees the
  // flag raised by Clear, the second sees it lowered by the first.
  EXPECT_TRUE(d->NeedRefresh());
  EXPECT_FALSE(d->NeedRefresh()) << "reading the flag clears it";
  EXPECT_TRUE(
      QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
          .match(d->GUID())
          .hasMatch())
      << d->GUID().toStdString();
  const QString guid = d->GUID();
  d->Clear();
  EXPECT_NE(d->GUID(), guid) << "every clear makes a fresh GUID";

  // 20 base names plus DokTestOwn. A new base setting changes both this count and the one below.
  EXPECT_EQ(d->Stngs().Count(), 21);
  for (const QString &n : TDokument::BaseSettingNames())
    EXPECT_TRUE(d->Stngs().IsEmpty(n)) << n.toStdString();
  EXPECT_EQ(TDokument::BaseSettingNames().size(), 20);
  EXPECT_THROW(d->Stngs().SetBoolean("NotASetting", true), EListError)
      << "the settings list takes only its own names";
  // Whether a document can be edited depends on its kind: 30 is read only, 501 is not.
  EXPECT_TRUE(d->ReadOnly());
  EXPECT_FALSE(NewDok(501)->ReadOnly());
}

TEST(Dokument, ChangeNotifications)
{
  auto d = NewDok();
  // Both callbacks write into one list, so its size counts the notifications of either sort and
  // its last entry tells which came latest.
  std::vector<std::string> events;
  d->OnChange = [&](TDokument *s) {
    EXPECT_EQ(s, d.get());
    events.push_back("change");
  };
  d->OnFileNameChange = [&](TDokument *) { events.push_back("file"); };

  d->SetNumer("1");
  EXPECT_TRUE(events.empty()) << "an unchanged number does not notify";
  d->SetNumer("FV 1/2026");
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(d->Modified());
  // Besides checking the flag, this read lowers it. The later check after SetModified needs that,
  // since it could not otherwise tell an old refresh request from a new one.
  EXPECT_TRUE(d->NeedRefresh());

  // SetNumer has already raised Modified, so setting it again changes nothing and does not notify.
  // Setting it to false is a real change and gives the second event.
  d->SetModified(true);
  EXPECT_EQ(events.size(), 1u);
  d->SetModified(false);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_FALSE(d->NeedRefresh()) << "Modified does not go through DoChange";

  // Of these four calls one notifies, the first that sets true. The leading false changes nothing,
  // the second true repeats the value, and the last false is ignored.
  d->SetPrinted(false);
  EXPECT_EQ(events.size(), 2u);
  d->SetPrinted(true);
  d->SetPrinted(true);
  d->SetPrinted(false);
  EXPECT_EQ(events.size(), 3u);
  EXPECT_TRUE(d->Printed()) << "the printed flag never goes back off";

  d->ChangeFileName("/tmp/a.kw3");
  d->ChangeFileName("/tmp/a.kw3");
  EXPECT_EQ(events.back(), "file");
  EXPECT_EQ(events.size(), 4u);

  // Changing the language notifies through OnChange and also loads the print texts globally, which
  // is why both the title and the shared LangIndex change.
  d->SetJezyk(2);
  EXPECT_EQ(events.back(), "change");
  EXPECT_EQ(d->GetValue("Tytul"), "Rechnung");
  EXPECT_EQ(PrintTexts().LangIndex, 2);
}

TEST(Dokument, IssuingOnlyOnce)
{
  auto d = NewDok();
  // -1 stands for "not issued", so setting it on a new document is accepted. After 12 is set
  // another number is refused and 12 stays. SetIDHard passes over that rule, and SetID(-1) is
  // still allowed and takes the document back to unissued.
  d->SetID(-1);
  d->SetID(12);
  EXPECT_TRUE(d->Wystawiony());
  try {
    d->SetID(13);
    FAIL();
  } catch (const EDocumentError &e) {
    EXPECT_EQ(e.Message(), "Nie można wystawić dokumentu już wcześniej wystawionego.");
  }
  EXPECT_EQ(d->ID(), 12);
  d->SetIDHard(13);
  EXPECT_EQ(d->ID(), 13);
  d->SetID(-1);
  EXPECT_EQ(d->ID(), -1);
}

TEST(Dokument, TitlesValuesAndCaptions)
{
  auto d = NewDok();
  EXPECT_EQ(d->GetValue("Tytul"), "Faktura VAT");
  EXPECT_EQ(d->GetValue("Podtytul"), "");
  EXPECT_EQ(d->GetValue("Numer"), "1");
  EXPECT_EQ(d->GetValue2("Numer"), "1");
  EXPECT_EQ(d->GetValue("nieznana"), "");
  // Modes 0 to 2 have a text; a mode outside them, above or below, gives an empty one rather than
  // an error.
  const std::pair<int, QString> modes[] = {
      {0, "ORYGINAŁ"}, {1, "KOPIA"}, {2, "ORYGINAŁ / KOPIA"}, {3, ""}, {-1, ""}};
  for (const auto &[mode, text] : modes) {
    d->SetPrintMode(mode);
    EXPECT_EQ(d->GetValue("oryg_kopia"), text) << mode;
  }

  // No printed title in the texts: the kind name stands in.
  auto k = NewDok(505);
  EXPECT_EQ(k->GetValue("Tytul"), QString::fromUtf8("Faktura marża"));

  // The caption goes through three stages: unissued without a file it is "Nowa faktura", with a
  // file it is the bare file name, and once issued it is the kind and the number. The file name is
  // still set in the last stage but no longer shown.
  EXPECT_EQ(d->DokCaption(), "Nowa faktura");
  EXPECT_EQ(d->DokCaptionNumberFirst(), "Nowa faktura");
  EXPECT_EQ(d->DokTitleCaption(), "Faktura VAT");
  d->ChangeFileName("/home/u/docs/umowa.kw3");
  EXPECT_EQ(d->DokCaption(), "umowa.kw3");
  EXPECT_EQ(d->DokTitleCaption(), "umowa.kw3");
  d->SetNumer("FV/7");
  d->SetID(3);
  EXPECT_EQ(d->DokCaption(), "Faktura FV/7");
  EXPECT_EQ(d->DokCaptionNumberFirst(), "FV/7 - Faktura");
  EXPECT_EQ(d->DokTitleCaption(), "Faktura VAT FV/7");
  // An empty number leaves the trailing space in place, so the caption is "Faktura " and not
  // "Faktura".
  d->SetNumer("");
  EXPECT_EQ(d->DokCaption(), "Faktura ");

  // Texts of another language stay in force until the document's own are
  // loaded again.
  SetLangTexts(2);
  EXPECT_EQ(d->DokTitleCaption(), "Rechnung ");
  d->ChangeJezykTemp(-1);
  EXPECT_EQ(d->DokTitleCaption(), "Faktura VAT ");
  // The temporary change switches the texts in force but not the document's own language, so the
  // title is German while Jezyk() still gives 0.
  d->ChangeJezykTemp(2);
  EXPECT_EQ(d->GetValue("Tytul"), "Rechnung");
  EXPECT_EQ(d->Jezyk(), 0);
}

TEST(Dokument, AssignCopiesLanguageAndSettingsOnly)
{
  auto a = NewDok();
  auto b = NewDok(501);
  a->SetJezyk(2);
  a->Stngs().SetBoolean("DokShowWZ", true);
  a->Stngs().SetString("DokTestOwn", "x");
  a->SetNumer("A/1");
  // SetJezyk above left language 2 in force globally. It is put back to 0 here so that the
  // LangIndex check at the end shows that Assign itself loads the texts of the copied language.
  SetLangTexts(0);
  b->Stngs().SetValueMustExists(true);
  int changes = 0;
  b->OnChange = [&](TDokument *) { ++changes; };
  b->Assign(*a);
  EXPECT_EQ(b->Jezyk(), 2);
  EXPECT_TRUE(b->Stngs().GetBoolean("DokShowWZ"));
  EXPECT_EQ(b->Stngs().GetString("DokTestOwn"), "x");
  EXPECT_EQ(b->Numer(), "1");
  EXPECT_NE(b->GUID(), a->GUID());
  EXPECT_EQ(b->DokTyp(), 501);
  EXPECT_EQ(PrintTexts().LangIndex, 2);
  // The copied language and settings together cause one notification, not one for each value.
  EXPECT_EQ(changes, 1);
}

TEST(Dokument, OriginalCopyMarkByIssueDate)
{
  auto d = NewDok();
  // The two settings get opposite values, so the result shows which of them was read. The dates
  // are the last day under the old setting and the first under the new; since the settings say
  // "off", true means that no mark is shown.
  d->Stngs().SetBoolean("DokOrigCopyOff", true);
  d->Stngs().SetBoolean("DokOrigCopyOff2013", false);
  EXPECT_FALSE(d->DokShowOrigCopy(QDate(2012, 12, 31)));
  EXPECT_TRUE(d->DokShowOrigCopy(QDate(2013, 1, 1)));
}

TEST(DokumentBody, WrittenForm)
{
  auto d = NewDok();
  // Clear makes a random GUID, so a fixed one is needed before the text can be compared exactly.
  d->SetGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // Number, prefix and suffix hold the characters that XML needs escaped, once as element content
  // and twice as attribute values.
  d->SetNumer("A&B <1> \"x\"");
  d->SetManualNum(true);
  d->SetNumerId(4);
  d->SetNum_num(17);
  d->SetNum_size(3);
  d->SetNum_prefix("F<");
  d->SetNum_sufix("/\"26\"");
  d->Stngs().SetBoolean("DokShowWZ", true);
  d->SetPrinted(true);
  QString body = d->SaveToString();
  // Compared as a whole start, because the order of elements and attributes, the indentation and
  // the CR LF line ends are all part of the stored form.
  const QString expectedStart =
      "<KwotixDokument wersja=\"3002\" typ=\"30\" dokid=\"-1\" wydrukowany=\"1\">\r\n"
      "  <Wersja>3002</Wersja>\r\n"
      "  <GUID>{01234567-89AB-CDEF-0123-456789ABCDEF}</GUID>\r\n"
      "  <DokTyp numer=\"30\">Faktura</DokTyp>\r\n"
      "  <DokJezyk numer=\"0\">PL</DokJezyk>\r\n"
      "  <Numer manual=\"1\" numerid=\"4\" num=\"17\" size=\"3\" prefix=\"F&lt;\" "
      "sufix=\"/&quot;26&quot;\">A&amp;B &lt;1&gt; &quot;x&quot;</Numer>\r\n"
      "  <Ustawienia>\r\n"
      "    <DokCurrConvertForce2 type=\"0\"></DokCurrConvertForce2>\r\n";
  EXPECT_TRUE(body.startsWith(expectedStart)) << body.toStdString();
  EXPECT_TRUE(body.contains("    <DokShowWZ type=\"5\">1</DokShowWZ>\r\n"));
  EXPECT_TRUE(body.endsWith("    <DokTestOwn type=\"0\"></DokTestOwn>\r\n"
                            "  </Ustawienia>\r\n"
                            "  <Extra></Extra>\r\n"
                            "</KwotixDokument>\r\n"))
      << body.toStdString();

  // The stream form is the same text in UTF-16LE without a byte-order mark.
  d->SetModified(true);
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  d->SaveToStream(buf);
  EXPECT_FALSE(d->Modified());
  const QByteArray bytes = buf.data();
  // Each UTF-16 unit takes two bytes. A byte-order mark would add two more and fail this check.
  ASSERT_EQ(bytes.size(), body.size() * 2);
  EXPECT_EQ(
      QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2),
      body);
  // The length is given because the literal holds a zero byte, where a plain C string would end.
  EXPECT_EQ(bytes.left(2), QByteArray("<\0", 2));
}

TEST(DokumentBody, RoundTripGivesIdenticalText)
{
  auto d = NewDok();
  d->SetNumer(QString::fromUtf8("FV/ąę/1 & <2>"));
  d->SetManualNum(true);
  d->SetNum_prefix("P&");
  d->SetJezyk(2);
  d->SetIDHard(12);
  d->SetPrinted(true);
  d->Stngs().SetBoolean("DokShowWZ", true);
  d->Stngs().SetString("DokTestOwn", "a<b>&c \"q\"");
  d->Stngs().SetInteger("DokShowSymbol", 7);
  d->Extra = "extra";
  const QString first = d->SaveToString();

  auto r = NewDok();
  int changes = 0;
  r->OnChange = [&](TDokument *) { ++changes; };
  TXmlParser p;
  p.LoadFromText(first);
  r->LoadFromXmlParser(p);
  EXPECT_TRUE(r->Loaded());
  EXPECT_FALSE(r->Modified());
  // A lower bound, as the number of notifications sent while loading is not fixed here.
  EXPECT_GE(changes, 1);
  EXPECT_EQ(r->ID(), 12);
  EXPECT_TRUE(r->Wystawiony());
  EXPECT_TRUE(r->Printed());
  EXPECT_EQ(r->Jezyk(), 2);
  EXPECT_EQ(r->Numer(), d->Numer());
  EXPECT_EQ(r->GUID(), d->GUID());
  EXPECT_EQ(r->Num_prefix(), "P&");
  EXPECT_EQ(r->Extra, "extra");
  EXPECT_EQ(r->Scans, 1);
  EXPECT_EQ(r->Stngs().GetString("DokTestOwn"), "a<b>&c \"q\"");
  EXPECT_EQ(r->Stngs().GetInteger("DokShowSymbol"), 7);
  // Equality of the whole text also covers the written values that have no check of their own
  // above, such as the manual flag.
  EXPECT_EQ(r->SaveToString(), first);

  // An issued document read from a body cannot be issued again.
  EXPECT_THROW(r->SetID(13), EDocumentError);
  r->SetIDHard(13);
  EXPECT_EQ(r->ID(), 13);
}

TEST(DokumentBody, VersionRangeAndOlderRoot)
{
  // The versions accepted run from 2000 to 3002, both ends included. The row with -1 is reported
  // as 65535, which is -1 kept as an unsigned 16-bit number, so it falls above the range and not
  // below it.
  const QString tail = " typ=\"30\" dokid=\"-1\" wydrukowany=\"0\">";
  struct Case
  {
    QString Root;
    QString Error; // empty: accepted
  };
  const Case cases[] = {
      {"<KwotixDokument wersja=\"1999\"" + tail, "Nieprawidłowa wersja pliku: 1999"},
      {"<KwotixDokument wersja=\"3003\"" + tail, "Nieprawidłowa wersja pliku: 3003"},
      {"<KwotixDokument wersja=\"-1\"" + tail, "Nieprawidłowa wersja pliku: 65535"},
      {"<KwotixDokument wersja=\"2000\"" + tail, ""},
      {"<KwotixDokument wersja=\"3002\"" + tail, ""},
      {"<Kwotix2Dokument wersja=\"2006\"" + tail, ""},
  };
  for (const Case &c : cases) {
    auto d = NewDok();
    QString body = Body(c.Root, "  <Numer numerid=\"\" num=\"5\">N/1</Numer>\r\n");
    if (c.Root.startsWith("<Kwotix2"))
      body.replace("</KwotixDokument>", "</Kwotix2Dokument>");
    const QString err = ErrorOf(*d, body);
    if (c.Error.isEmpty()) {
      EXPECT_EQ(err, "no error") << c.Root.toStdString();
      EXPECT_EQ(d->Numer(), "N/1");
      EXPECT_EQ(d->NumerId(), -1) << "an empty numbering attribute reads as -1";
      EXPECT_EQ(d->Num_num(), 5);
      EXPECT_EQ(d->Num_size(), -1);
    } else {
      EXPECT_EQ(err, c.Error);
      EXPECT_EQ(d->Numer(), "1") << "a refused body leaves the document cleared";
    }
  }
  // A document keeps the version it was read with.
  auto d = NewDok();
  // The body read with 2006 is saved with 2006 in both places, the root attribute and Wersja, and
  // is not raised to 3002.
  ASSERT_EQ(ErrorOf(*d, Body("<KwotixDokument wersja=\"2006\"" + tail)), "no error");
  const QString out = d->SaveToString();
  EXPECT_TRUE(out.startsWith("<KwotixDokument wersja=\"2006\""));
  EXPECT_TRUE(out.contains("<Wersja>2006</Wersja>"));
}

TEST(DokumentBody, SettingsAreTakenWhereverTheyStand)
{
  auto d = NewDok();
  // One setting stands in Ustawienia and one deep inside unrelated elements; both are taken.
  // NotMine is not in the document's list, so it is passed over without an error and not added.
  // The GUID text is taken as it stands, with no check of its form.
  const QString inner =
      "  <Ustawienia>\r\n"
      "    <DokShowWZ type=\"5\">1</DokShowWZ>\r\n"
      "    <NotMine type=\"1\">x</NotMine>\r\n"
      "  </Ustawienia>\r\n"
      "  <Party><Deep><DokShowSymbol type=\"2\">42</DokShowSymbol></Deep></Party>\r\n"
      "  <GUID>{G}</GUID>\r\n"
      "  <DokJezyk numer=\"2\">DE</DokJezyk>\r\n";
  ASSERT_EQ(ErrorOf(*d, Body("<KwotixDokument wersja=\"3002\" typ=\"30\" dokid=\"-1\">", inner)),
            "no error");
  EXPECT_TRUE(d->Stngs().GetBoolean("DokShowWZ"));
  EXPECT_EQ(d->Stngs().GetInteger("DokShowSymbol"), 42);
  EXPECT_FALSE(d->Stngs().Exists("NotMine"));
  EXPECT_EQ(d->GUID(), "{G}");
  EXPECT_EQ(d->Jezyk(), 2);
  EXPECT_EQ(PrintTexts().LangIndex, 2);
  EXPECT_FALSE(d->Printed()) << "a missing wydrukowany reads as not printed";
}

TEST(DokumentBody, RefusedBodiesGiveTheirMessages)
{
  const QString ok = "<KwotixDokument wersja=\"3002\" typ=\"30\" dokid=\"-1\" wydrukowany=\"0\">";
  const QString near = QString::fromUtf8("Błąd w pliku w pobliżu:\r\n\"(...) ");
  struct Case
  {
    const char *What;
    QString Text;
    QString Expected; // exact message, or its start when it ends in "*"
  };
  // The rows go from faults in the root, through values that cannot be converted, to bodies that
  // end too early. A body cut neatly between two elements is refused as well, because its root is
  // never closed.
  const Case cases[] = {
      {"wrong type", Body("<KwotixDokument wersja=\"3002\" typ=\"501\" dokid=\"-1\">"),
       "Nieprawidłowy typ dokumentu"},
      {"no version", Body("<KwotixDokument typ=\"30\" dokid=\"-1\">"), "*"},
      {"text version", Body("<KwotixDokument wersja=\"abc\" typ=\"30\" dokid=\"-1\">"), "*"},
      {"no dokid", Body("<KwotixDokument wersja=\"3002\" typ=\"30\">"), "*"},
      {"not xml", "Zwykły tekst, żadnego dokumentu.",
       "Nieprawidłowy dokument lub nieokreślony typ dokumentu."},
      {"empty", "", "Nieprawidłowy dokument lub nieokreślony typ dokumentu."},
      {"other root", "<Faktura><Numer>1</Numer></Faktura>",
       "Nieprawidłowy dokument lub nieokreślony typ dokumentu."},
      {"bad number attribute", Body(ok, "  <Numer numerid=\"x1\">N</Numer>\r\n"),
       near + "<Numer numerid=\"x1\">N</Numer>\r\n</KwotixDokument>\r\n (...)\".\r\nTreść błędu: "
              "\r\n*"},
      {"bad manual flag", Body(ok, "  <Numer manual=\"maybe\">N</Numer>\r\n"),
       near + "<Numer manual=*"},
      {"bad setting value", Body(ok, "  <DokShowSymbol type=\"2\">dwa</DokShowSymbol>\r\n"),
       near + "<DokShowSymbol type=*"},
      {"bad setting type", Body(ok, "  <DokShowSymbol>2</DokShowSymbol>\r\n"),
       near + "<DokShowSymbol>2*"},
      {"bad language", Body(ok, "  <DokJezyk numer=\"PL\">PL</DokJezyk>\r\n"),
       near + "<DokJezyk numer=*"},
      {"cut in a tag", ok + "\r\n  <GUID>{A}</GUID>\r\n  <Numer manual=\"1",
       near + "<Numer manual=*"},
      {"cut between elements", ok + "\r\n  <GUID>{A}</GUID>\r\n  <Numer>1</Numer>\r\n",
       near + "</Numer>*"},
  };
  for (const Case &c : cases) {
    auto d = NewDok();
    // Raised before loading, so that the check below proves that a refused load lowers it and
    // leaves the document as cleared.
    d->SetModified(true);
    const QString err = ErrorOf(*d, c.Text);
    // An expected text of "*" alone has an empty start, which fits any message, so the comparison
    // with "no error" is what proves that the body was refused.
    if (c.Expected.endsWith('*'))
      EXPECT_TRUE(err.startsWith(c.Expected.chopped(1)) && err != "no error")
          << c.What << ": " << err.toStdString();
    else
      EXPECT_EQ(err, c.Expected) << c.What;
    EXPECT_EQ(d->Numer(), "1") << c.What;
    EXPECT_EQ(d->ID(), -1) << c.What;
    EXPECT_FALSE(d->Modified()) << c.What;
    EXPECT_FALSE(d->Loaded()) << c.What;
  }
}

TEST(DokumentBody, SnippetHoldsAHundredCharacters)
{
  auto d = NewDok();
  // The letter takes two bytes in UTF-8 but one QChar. The start tag is 24 characters long, so 76
  // letters fit into a snippet of 100; a limit counted in bytes would show fewer.
  const QString longText(300, QChar(0x017C)); // "ż"
  const QString err =
      ErrorOf(*d, Body("<KwotixDokument wersja=\"3002\" typ=\"30\" dokid=\"-1\">",
                       "<DokShowSymbol type=\"2\">" + longText + "</DokShowSymbol>\r\n"));
  const QString start = "<DokShowSymbol type=\"2\">";
  const QString expected = QString::fromUtf8("Błąd w pliku w pobliżu:\r\n\"(...) ") + start +
                           longText.left(100 - start.size()) +
                           QString::fromUtf8(" (...)\".\r\nTreść błędu: \r\n");
  EXPECT_TRUE(err.startsWith(expected)) << err.toStdString();
  EXPECT_GT(err.size(), expected.size()) << "the cause follows";
}

// Random damage to a real body: the reader either takes it or refuses it
// with its own error, and a taken body writes and reads back unchanged.
TEST(DokumentBody, RandomMutationsNeverBreakTheReader)
{
  auto src = NewDok();
  src->SetNumer(QString::fromUtf8("FV/ż/1 & <2>"));
  src->SetIDHard(5);
  src->Stngs().SetBoolean("DokShowWZ", true);
  src->Stngs().SetString("DokTestOwn", "tekst");
  src->Extra = "extra";
  QString real = src->SaveToString();
  // Stored bodies carry an end tag that names another element.
  real.replace("  <Extra>extra</Extra>", "  <ByloWaluta kurs=\"4,25\">EUR</Waluta>\r\n  "
                                         "<Extra><![CDATA[extra]]></Extra>");
  // The damage is done to UTF-8 bytes, not characters, so an edit can also split a letter in two.
  const QByteArray base = real.toUtf8();
  {
    // The undamaged body has to load first. If it did not, the refusals counted below would say
    // nothing about the damage.
    auto d = NewDok();
    TXmlParser p;
    p.LoadFromBuffer(base);
    d->LoadFromXmlParser(p);
    ASSERT_EQ(d->Extra, "extra");
  }

  // A fixed seed repeats the same damage on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(20260115);
  // Markup characters, some letters and digits, and bytes that are not valid UTF-8 on their own.
  // The index below uses sizeof less 1 to leave out the terminating zero.
  const char alphabet[] = "<>/=\"'&;![]?-# \r\nAZaz09\xC5\xBC\x80\xFF";
  int taken = 0, refused = 0;
  for (int i = 0; i < 1500; ++i) {
    QByteArray m = base;
    const int edits = 1 + int(rng() % 4);
    // A cut or a deletion may leave nothing, and the remainder by a size of 0 would be undefined,
    // so the edits stop there.
    for (int e = 0; e < edits && !m.isEmpty(); ++e) {
      const qsizetype pos = qsizetype(rng() % m.size());
      switch (rng() % 5) {
      case 0: // replace a byte
        m[pos] = alphabet[rng() % (sizeof alphabet - 1)];
        break;
      case 1: // delete a run
        m.remove(pos, qsizetype(1 + rng() % 20));
        break;
      case 2: // insert a byte
        m.insert(pos, alphabet[rng() % (sizeof alphabet - 1)]);
        break;
      case 3: // cut the rest off
        m.truncate(pos);
        break;
      default: // repeat a run
        m.insert(pos, m.mid(qsizetype(rng() % m.size()), qsizetype(1 + rng() % 40)));
        break;
      }
    }
    auto d = NewDok();
    TXmlParser p;
    p.LoadFromBuffer(m);
    try {
      d->LoadFromXmlParser(p);
    } catch (const Exception &e) {
      ++refused;
      EXPECT_FALSE(e.Message().isEmpty());
      EXPECT_EQ(d->Numer(), "1") << "a refused body leaves the document cleared";
      EXPECT_FALSE(d->Loaded());
      continue;
    }
    ++taken;
    // The damaged body is not compared with what is saved from it, since reading may drop or
    // normalise parts. What must hold is that text the program has written itself reads back to
    // the same text.
    const QString once = d->SaveToString();
    auto again = NewDok();
    TXmlParser p2;
    p2.LoadFromText(once);
    again->LoadFromXmlParser(p2);
    EXPECT_EQ(again->SaveToString(), once) << m.toStdString();
  }
  // Both outcomes must occur, otherwise the loop would have tested just one of its two branches.
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

} // namespace
