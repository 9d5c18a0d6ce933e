/*
 * Keeps the help topics of the program in memory and builds HTML pages from them on request.
 * Registration stores a topic's body and title as two entries of one shared list, while the page
 * template and style sheet are held as separate process-wide texts. A page is composed only when
 * asked for, by putting the title and then the body into the template current at that moment.
 * Registration has to run before pages are requested, since it supplies both the template and the
 * topics. Nothing but the one-time registration is synchronised, so other threads should read only
 * after it has finished.
 */
#include "core/helptopics.h"

#include "core/exception.h"
#include "core/variablelist.h"

#include <memory>
#include <mutex>

namespace {

// Returns the owning pointer by reference so that RegisterHelpTopic can fill it in place. It stays
// null until the first topic is registered, and callers have to allow for that.
std::unique_ptr<TMemorySettings> &Topics()
{
  // A function-local static is constructed on first use, so a call made while another source file
  // initialises its own statics still finds a constructed object.
  static std::unique_ptr<TMemorySettings> topics;
  return topics;
}

// Handing out a reference makes this both the getter and the setter: SetHelpTemplate assigns
// through it, and HelpTopicPage reads the same object.
QString &TemplateText()
{
  static QString text;
  return text;
}

QString &StyleSheetText()
{
  static QString text;
  return text;
}

// The title token stands here twice, in the head and in the heading, so its replacement has to
// cover repeated tokens. The page only links to default.css; the style text is not embedded, so
// whatever displays the page must resolve that name, with HelpStyleSheet supplying the current
// text.
const char *const kTemplate = R"(<!DOCTYPE html>
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<title>%%title%%</title>
<link rel="stylesheet" type="text/css" href="default.css">
</head>
<body>
<h1>%%title%%</h1>
%%content%%
</body>
</html>
)";

// The relative address of the background image is resolved against the location of the style
// sheet, as CSS does for an external sheet, not against the page linking to it.
const char *const kStyleSheet = R"(body {
  font-size: 10pt; line-height: 1.25em;
  font-family: Tahoma, Verdana, "DejaVu Sans", sans-serif;
  color: #1B6D00; margin: 10pt 20pt;
  background: #FFFFFF url(./bg.png) repeat-x top;
}
a { color: #5C00FC; text-decoration: none; }
a:hover, a:active { color: #FF7D00; text-decoration: none; }
p { margin-top: 0.6em; margin-bottom: 0.6em; }
.frame { background: #FFFFFF; border: 1px solid #CFD4FF; margin-top: 20px; padding: 10px 16px; }
.button { background: #ccd8ff; }
h1, h2, h3 { font-family: "Trebuchet MS", Tahoma, Verdana, Arial, Helvetica, sans-serif; font-weight: normal; }
h1 { font-size: 2em; font-style: italic; color: #6F8CA5; border-bottom: 1px solid #6F8CA5; }
h2 { font-size: 1.8em; }
h3 { font-size: 1.17em; }
hr { height: 1px; border: 0; background: #6666BB; color: #6666BB; }
)";

} // namespace

// Replaces both texts together. Topics already registered are affected too, because their pages
// are not stored but composed from the current template on each request.
void SetHelpTemplate(const QString &Template, const QString &StyleSheet)
{
  TemplateText() = Template;
  StyleSheetText() = StyleSheet;
}

QString HelpTemplate()
{
  return TemplateText();
}

QString HelpStyleSheet()
{
  return StyleSheetText();
}

// Title and Content go into the page as they are, with no HTML escaping, so they must already be
// valid markup: a literal "&" or "<" has to arrive as an entity.
void RegisterHelpTopic(const QString &Key, const QString &Title, const QString &Content)
{
  auto &topics = Topics();
  if (!topics)
    topics = std::make_unique<TMemorySettings>();
  // Checked before either entry is written, so a refused duplicate leaves the earlier topic's
  // title and body unchanged.
  if (topics->Exists(Key))
    throw Exception(QStringLiteral("Help topic already exists."));
  topics->SetString(Key, Content);
  // The title shares the list with the bodies under a derived name: "Towar" has its body at
  // "Towar" and its title at "TowarTitle". No topic may therefore use another topic's key plus
  // "Title" as its own key, or the two would share an entry.
  topics->SetString(Key + QStringLiteral("Title"), Title);
}

// Null as long as no topic has been registered. The list remains owned here, so the caller must
// not delete it. Going through it meets body and title entries side by side, not one entry per
// topic.
TVariableList *HelpTopics()
{
  return Topics().get();
}

// Page is taken by value, so the template passed in stays intact and only the local copy is
// edited.
QString ReplaceHelpToken(QString Page, const QString &Token, const QString &Value)
{
  // Each pass searches from the start again and replaces one occurrence; the title in the built-in
  // template takes two passes and the third finds nothing. The limit matters when Value itself
  // contains Token: every replacement brings the token back, and without a bound the loop would
  // not end. It also means that an eleventh occurrence stays in the page.
  for (int i = 0; i < 10; ++i) {
    const auto at = Page.indexOf(Token);
    if (at < 0)
      break;
    Page.replace(at, Token.size(), Value);
  }
  return Page;
}

// Looks up body and title first, so an unknown key fails before any page text is built.
QString HelpTopicPage(const QString &Key)
{
  // An empty list still answers a missing name with its own error.
  static TMemorySettings empty;
  // Both branches are lvalues of the same type, so the reference binds to the list itself and no
  // topics are copied.
  const TVariableList &topics = Topics() ? *Topics() : empty;
  const QString content = topics.GetString(Key);
  const QString title = topics.GetString(Key + QStringLiteral("Title"));
  // The title goes in before the body, so a title token written inside a topic's body is not
  // expanded. In the other direction, a content token inside a title would be filled by the next
  // step.
  QString page = ReplaceHelpToken(TemplateText(), QStringLiteral("%%title%%"), title);
  return ReplaceHelpToken(page, QStringLiteral("%%content%%"), content);
}

// Also installs the built-in template and style sheet, which RegisterAppHelpTopics relies on but
// does not set. A second run throws at the first topic, its key being taken by then.
void RegisterDbManagerHelpTopics()
{
  SetHelpTemplate(QString::fromUtf8(kTemplate), QString::fromUtf8(kStyleSheet));
  RegisterHelpTopic(
      QStringLiteral("DbManager"), QStringLiteral("Menadżer baz danych"),
      QStringLiteral(
          "<p>W tym oknie definiujesz połączenia z bazami danych programu. Każda definicja "
          "wskazuje plik bazy SQLite albo bazę na serwerze MySQL/MariaDB.</p>"
          "<p>Przycisk <b>Otwórz</b> uaktywnia wybraną bazę, <b>Zamknij</b> kończy pracę z "
          "nią. Z tego okna wykonasz też kopię zapasową bazy i przywrócisz ją z wcześniej "
          "zapisanej kopii.</p>"));
  RegisterHelpTopic(
      QStringLiteral("DbDriver"), QStringLiteral("Wybór typu bazy danych"),
      QStringLiteral(
          "<p><b>SQLite</b> to baza zapisana w jednym pliku na tym komputerze. Wybierz ją, "
          "gdy z programu korzysta jedna osoba na jednym stanowisku.</p>"
          "<p><b>MySQL/MariaDB</b> to serwer baz danych. Wybierz go, gdy z tych samych danych "
          "ma korzystać kilka stanowisk w sieci albo gdy dane mają być przechowywane na "
          "osobnym komputerze.</p>"));
  RegisterHelpTopic(
      QStringLiteral("DbMariaDb"), QStringLiteral("Instalacja serwera MariaDB"),
      QStringLiteral(
          "<p>Serwer MariaDB możesz zainstalować na tym komputerze albo na innym komputerze w "
          "sieci lokalnej. Po instalacji podaj w definicji połączenia adres serwera, port, "
          "nazwę użytkownika i hasło.</p>"
          "<p>Opcja <b>Tylko pobierz</b> zapisuje pakiet instalacyjny na dysku bez "
          "uruchamiania go, np. aby przenieść go na komputer, który będzie serwerem.</p>"));
}

void RegisterAppHelpTopics()
{
  // The literals hold Polish letters, so they are decoded explicitly as UTF-8 instead of depending
  // on the local 8-bit encoding. A key used twice in the calls below throws from RegisterHelpTopic
  // and leaves the remaining topics unregistered.
  const auto reg = [](const char *key, const char *title, const char *content) {
    RegisterHelpTopic(QString::fromUtf8(key), QString::fromUtf8(title), QString::fromUtf8(content));
  };
  reg("FormyPlatn", "Tabela form płatności",
      "<p>Tabela zawiera formy płatności użyte w dokumentach. Nowa forma płatności jest "
      "dopisywana do tabeli samoczynnie, gdy wystawisz dokument z formą, której jeszcze w niej "
      "nie ma.</p><p>Możesz tu przeglądać formy płatności i usuwać te, które nie są już "
      "używane.</p>");
  reg("JednMiar", "Tabela jednostek miar",
      "<p>Tabela zawiera jednostki miar towarów. Nowa jednostka jest dopisywana samoczynnie, "
      "gdy dodasz towar z jednostką, której jeszcze nie ma w tabeli.</p><p>Możesz tu "
      "przeglądać jednostki i usuwać te, które nie są już używane.</p>");
  reg("KontaBankowe", "Tabela kont bankowych",
      "<p>Tabela zawiera rachunki bankowe Twojej firmy. Zaznacz rachunek i użyj przycisku "
      "wyboru, aby wpisać go do dokumentu, w którym ma być podany numer konta do "
      "zapłaty.</p>");
  reg("Dokumenty", "Tabela dokumentów",
      "<p>To rejestr wystawionych dokumentów. Możesz w nim wyszukiwać dokumenty po numerze, "
      "dacie lub kontrahencie, zapisywać zapłaty i ponownie otwierać dokument, aby go "
      "obejrzeć, wydrukować lub poprawić.</p>");
  reg("Kontrahenci", "Tabela kontrahentów",
      "<p>Tabela zawiera dane Twoich kontrahentów. Możesz je przeglądać, dodawać nowych "
      "kontrahentów i zmieniać dane istniejących.</p><p>Aby szybko znaleźć kontrahenta, wpisz "
      "fragment jego nazwy lub numeru NIP w polu wyszukiwania.</p>");
  reg("Kontrahent", "Dane kontrahenta", "");
  reg("GrupyKontr", "Tabela grup kontrahentów", "");
  reg("GrupaKontr", "Dane grupy kontrahentów", "");
  reg("Towary", "Tabela towarów", "");
  reg("Towar", "Dane towaru",
      "<p>Dokonaj zmian w danych towaru, zdefiniuj cennik i tłumaczenia nazwy towaru.</p>");
  reg("Uwagi", "Tabela uwag", "");
  reg("Stawki", "Tabela stawek VAT", "");
  reg("Waluty", "Tabela walut", "");
  reg("HistoriaMagazynu", "Historia magazynu",
      "<p>Okno pokazuje dokumenty magazynowe wybranego magazynu, od najnowszego, a pod nimi "
      "pozycje bieżącego dokumentu. Dwukrotne kliknięcie dokumentu odsłania listę jego "
      "pozycji.</p><p>Przycisk <b>Filtrowanie</b> pozwala ograniczyć listę do wybranych "
      "rodzajów dokumentów, a <b>Otwórz</b> pokazuje wydruk bieżącego dokumentu, który "
      "możesz wydrukować ponownie.</p>");
  reg("storage_dok", "Dokument magazynowy",
      "<p>W tym oknie tworzysz dokument magazynowy wybranego rodzaju: wybierasz magazyn, "
      "uzupełniasz dane na zakładkach <b>Ogólne</b> i <b>Kontrahent</b>, a na zakładce "
      "<b>Towar</b> wyszukujesz towary, wpisujesz ilość i cenę i zapisujesz pozycję przyciskiem "
      "<b>Zapisz</b>.</p><p>Cena towaru podana w innej walucie niż waluta dokumentu jest "
      "przeliczana tylko z PLN, po pobraniu kursu; w pozostałych przypadkach wpisz cenę "
      "samodzielnie.</p><p>Przycisk <b>Gotowe</b> zapisuje dokument i pokazuje jego "
      "wydruk.</p>");
  reg("DokForm", "Okno dokumentu",
      "<p>W oknie dokumentu widzisz podgląd dokumentu w takiej postaci, w jakiej zostanie "
      "wydrukowany lub zapisany do pliku PDF. Podgląd odświeża się po każdej zmianie danych "
      "dokumentu.</p>"
      "<p>Przyciski nad podglądem otwierają okna, w których zmieniasz poszczególne części "
      "dokumentu: dane nabywcy i odbiorcy, listę towarów i usług, daty wystawienia, sprzedaży "
      "i terminu płatności, formę płatności, rachunek bankowy oraz uwagi umieszczane na "
      "wydruku.</p>"
      "<p>Numer dokumentu jest nadawany według schematu numeracji wybranego dla danego rodzaju "
      "dokumentu. Możesz go zmienić ręcznie, zanim dokument zostanie zapisany; program nie "
      "pozwoli jednak zapisać dwóch dokumentów o tym samym numerze.</p>"
      "<p>Przycisk <b>Zapisz</b> zapisuje dokument w bazie danych i dopisuje go do tabeli "
      "dokumentów. Przycisk <b>Drukuj</b> drukuje dokument na wybranej drukarce, a "
      "<b>PDF</b> zapisuje go do pliku, który możesz wysłać kontrahentowi pocztą "
      "elektroniczną.</p>"
      "<p>Faktury możesz wysłać do Krajowego Systemu e-Faktur. Po wysłaniu i nadaniu numeru "
      "KSeF dokumentu nie można już zmienić; błędy poprawia się wtedy fakturą "
      "korygującą.</p>"
      "<p>Jeśli zamkniesz okno bez zapisania zmian, program zapyta, czy je zachować.</p>");
  reg("DokSettings", "Ustawienia dokumentu", "");
  reg("DokTowary", "Lista towarów w dokumencie",
      "<p>Tu zmieniasz listę towarów i usług dokumentu: ich ilości, ceny, rabaty i stawki "
      "VAT.</p><p>Przycisk <b>Dodaj</b> dopisuje do dokumentu kolejny towar lub usługę.</p>");
  reg("DokTowar", "Wprowadzanie towaru do dokumentu", "");
  reg("DokPoz", "Wprowadzanie pozycji do dokumentu", "");
  reg("ExportDokSheet", "Eksportowanie arkusza dokumentów",
      "<p>Listę dokumentów możesz zapisać jako plik CSV, który otworzysz w arkuszu "
      "kalkulacyjnym lub wczytasz do innego programu, np. księgowego.</p>");
  reg("KsefSignature", "Składanie podpisu do uwierzytelnienia w KSeF",
      "<p>Aby zalogować się do KSeF podpisem elektronicznym, program zapisuje mały plik XML "
      "zawierający NIP Twojej firmy. Podpisz ten plik podpisem kwalifikowanym lub profilem "
      "zaufanym, a następnie wskaż podpisany plik programowi.</p>");
}

// May be called repeatedly and from several threads: the first call registers, and concurrent ones
// wait until it is done. The flag guards this function only, so calling either registration
// function directly as well leads to the duplicate-key exception.
void RegisterHelpTopics()
{
  static std::once_flag once;
  // If the registration throws, call_once passes the exception on and leaves the flag unset. The
  // next call then starts over and stops at the first key that was already stored.
  std::call_once(once, [] {
    RegisterDbManagerHelpTopics();
    RegisterAppHelpTopics();
  });
}
