// The rule for a stored body typed by hand: strict XML without a DTD, one
// document root, and every body the program writes passes it.
#include "documents/dokkorekta.h"
#include "documents/dokksefkorekta.h"
#include "documents/doksprzedazy.h"
#include "documents/doktypes.h"
#include "documents/langtexts.h"
#include "docwindows/dokloader.h"
#include "docwindows/dokxmltext.h"

#include <gtest/gtest.h>

namespace {

// Three lines: the prolog, the root with one child, the root's end.
const QString Prolog = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\r\n";
QString Body(const QString &Inner = "A")
{
  return Prolog + "<KwotixDokument typ=\"501\">\r\n  <Numer>" + Inner +
         "</Numer>\r\n</KwotixDokument>\r\n";
}

// Each case compares the complete message, so a change of wording, line or column fails it. Where
// a text holds several faults, as with the three control characters in a row, the first one is
// reported.
TEST(DokXmlText, HostileTextsAreRefusedSayingWhatAndWhere)
{
  // The shared start of the messages. The DOCTYPE case alone does not use it, since that refusal
  // gives no position.
  const QString bad = "Treść nie jest poprawnym dokumentem XML ";
  struct Case
  {
    const char *What;
    QString Xml;
    QString Error;
  } cases[] = {
      {"a lone end tag before the root", Prolog + "</Inny>" + Body().mid(Prolog.size()),
       bad + "(wiersz 2, kolumna 1): znacznik końcowy </Inny> stoi przed początkiem dokumentu."},
      {"a lone end tag after the root", Body() + "</KwotixDokument>",
       bad + "(wiersz 5, kolumna 1): znacznik końcowy </KwotixDokument> stoi po końcu "
             "dokumentu."},
      {"an empty root nested in the root", Body("A<KwotixDokument/>"),
       bad + "(wiersz 3, kolumna 11): wewnątrz dokumentu stoi drugi element <KwotixDokument>."},
      {"an empty root directly under the root",
       Prolog + "<KwotixDokument typ=\"501\">\r\n  <KwotixDokument/>\r\n</KwotixDokument>\r\n",
       bad + "(wiersz 3, kolumna 3): wewnątrz dokumentu stoi drugi element <KwotixDokument>."},
      {"the older root nested in the root", Body("<Kwotix2Dokument typ=\"30\"></Kwotix2Dokument>"),
       bad + "(wiersz 3, kolumna 10): wewnątrz dokumentu stoi drugi element <Kwotix2Dokument>."},
      {"a second declaration", Body() + "<?xml version=\"1.0\"?>",
       bad + "(wiersz 5, kolumna 1): deklaracja <?xml ... ?> może stać tylko na początku treści."},
      {"a second declaration inside", Body("<?xml version=\"1.0\"?>"),
       bad + "(wiersz 3, kolumna 10): deklaracja <?xml ... ?> może stać tylko na początku "
             "treści."},
      {"an undefined entity", Body("A&nbsp;B"),
       bad + "(wiersz 3, kolumna 11): encja &nbsp; nie jest określona (bez deklaracji typu "
             "dokument zna tylko &lt; &gt; &amp; &apos; &quot; i odwołania do znaków)."},
      {"an undefined entity in an attribute",
       Prolog + "<KwotixDokument typ=\"&x;\"><Numer>A</Numer></KwotixDokument>",
       bad + "(wiersz 2, kolumna 22): encja &x; nie jest określona (bez deklaracji typu dokument "
             "zna tylko &lt; &gt; &amp; &apos; &quot; i odwołania do znaków)."},
      {"&#0;", Body("&#0;"),
       bad + "(wiersz 3, kolumna 10): odwołanie &#0; wskazuje znak niedozwolony w XML."},
      {"&#xD800;", Body("A&#xD800;"),
       bad + "(wiersz 3, kolumna 11): odwołanie &#xD800; wskazuje znak niedozwolony w XML."},
      {"&#x110000;", Body("&#x110000;"),
       bad + "(wiersz 3, kolumna 10): odwołanie &#x110000; wskazuje znak niedozwolony w XML."},
      {"a NUL character", Body(QString("AB") + QChar(0)),
       bad + "(wiersz 3, kolumna 12): znak U+0000 jest w XML niedozwolony."},
      {"half a surrogate pair", Body(QString("A") + QChar(0xdc00)),
       bad + "(wiersz 3, kolumna 11): znak U+DC00 jest w XML niedozwolony."},
      {"U+FFFF", Body(QString(QChar(0xffff))),
       bad + "(wiersz 3, kolumna 10): znak U+FFFF jest w XML niedozwolony."},
      {"U+FFFE", Body(QString("AB") + QChar(0xfffe)),
       bad + "(wiersz 3, kolumna 12): znak U+FFFE jest w XML niedozwolony."},
      {"a control character", Body(QString("A") + QChar(0x1) + QChar(0xb) + QChar(0x1f)),
       bad + "(wiersz 3, kolumna 11): znak U+0001 jest w XML niedozwolony."},
      // The program's own reader takes any end tag; the stored text may not.
      {"a mismatched end tag", Body("A</Nr>"),
       bad + "(wiersz 3, kolumna 11): znacznik końcowy </Nr> nie zamyka elementu <Numer>."},
      {"a body cut short", Body().left(Body().size() - 10),
       bad + "(wiersz 4, kolumna 10): treść kończy się przed zamknięciem elementu "
             "<KwotixDokument>."},
      {"an unquoted attribute", Prolog + "<KwotixDokument typ=501></KwotixDokument>",
       bad + "(wiersz 2, kolumna 1): błąd składni przy \"<KwotixDokument "
             "typ=501></KwotixDokument\"."},
      {"a DOCTYPE", Prolog + "<!DOCTYPE KwotixDokument>" + Body().mid(Prolog.size()),
       "Treść zawiera deklarację <!DOCTYPE>: dokument nie może mieć deklaracji typu ani encji."},
  };
  // EXPECT rather than ASSERT, so one wrong message does not hide the cases after it; What names
  // the case that failed.
  for (const Case &c : cases)
    EXPECT_EQ(DokXmlTextError(c.Xml), c.Error) << c.What;

  // What XML allows stays: references to allowed characters, a character
  // of a plane above, CDATA, comments and processing instructions.
  for (const QString &ok :
       {Body(), Body("&lt;&gt;&amp;&apos;&quot;&#65;&#x1F600;&#9;"),
        Body(QString::fromUcs4(U"\U0001F600 zażółć\ttab")), Body("<![CDATA[<&>]]>"),
        Body() + "<!-- uwaga -->\r\n<?kwotix x?>\r\n", QString(Body()).remove(0, Prolog.size())})
    EXPECT_EQ(DokXmlTextError(ok), "") << ok.toStdString();
}

// Every kind the program writes, with texts that need escaping, characters
// XML cannot hold and lines in both lists of a correction, is a body its
// stored-text editor takes.
TEST(DokXmlText, EveryBodyTheProgramWritesPasses)
{
  SetLangTexts(0);
  // Mixes markup characters, "]]>" and "--" with characters XML forbids. The NUL is appended as a
  // QChar because a C string literal would end there, and the "x" keeps the two surrogate halves
  // from joining into a valid pair.
  const QString tricky =
      QString("Zażółć & <gęślą> \"jaźń\" 'ś'\ttab\r\ndruga linia ]]> -- wklejone\x01\x0b") +
      QChar(0) + QChar(0xfffe) + QChar(0xffff) + QChar(0xd800) + "x" + QChar(0xdc00);
  int kinds = 0;
  // Tries each type number from 1 to 999 and skips those with no class, an abstract class or no
  // way to create one, so a newly registered kind in that range is covered without changing the
  // test.
  for (int32_t typ = 1; typ < 1000; ++typ) {
    const TDokClass *cls = DokTypeClass(typ);
    if (!cls || cls->Abstract || !cls->Create)
      continue;
    SCOPED_TRACE(typ);
    std::unique_ptr<TDokument> d = CreateDokOfClass(*cls);
    d->Clear();
    // Set for every kind, so even documents that are not sales carry text that needs escaping.
    d->SetNumer("FV/1 & <2>");
    // Only sales documents have the place, remarks, buyer and lines filled below; other kinds are
    // saved with just their number.
    if (auto *s = dynamic_cast<TDokSprzedazy *>(d.get())) {
      s->SetMiejsceWyst(tricky);
      s->SetUwagi(tricky);
      s->Nabywca().SetName(tricky);
      s->Nabywca().SetAddress(tricky);
      // Takes the list as a parameter so that the same awkward line can go into the current goods
      // and into a correction's earlier goods.
      auto line = [&](TTowary &list) {
        list.NewTowar("S&1", tricky, tricky, "", "szt.", "", "", -1, 2, Currency::FromInt(10),
                      false, false, 0, Currency::FromParts(0, 2300), {}, -1, {}, "", "", QDate(),
                      {}, false);
      };
      line(s->Towary());
      // The two correction classes are tried separately, each through its own TowaryBylo().
      if (auto *k = dynamic_cast<TDokKorekta *>(s))
        line(k->TowaryBylo());
      if (auto *k = dynamic_cast<TDokKSeFKorekta *>(s))
        line(k->TowaryBylo());
    }
    // SaveToString() gives the document without its prolog, so the loader's prolog is put in front
    // to form the full text being checked.
    const QString body = QString::fromUtf8(TDokLoader::ShortProlog()) + d->SaveToString();
    EXPECT_EQ(DokXmlTextError(body), "") << body.toStdString();
    ++kinds;
  }
  // Guards against an empty pass: if the lookup found no classes, the loop would check nothing and
  // still succeed. It counts type numbers, so a class served by two numbers counts twice.
  EXPECT_GT(kinds, 30);
}

} // namespace
