/*
 * Tries out an invoice before it is sent and answers with one Polish message for the user, or an
 * empty text when nothing stands in the way. The document is exported into memory; if the exporter
 * raises, its text loses the exporter's prefix and gains advice from a fixed table. If the export
 * succeeds, the XML goes through the schema check, and the first error is reduced to an element
 * name and then to the label of a field.
 */
#include "einvoice/ksefissuecheck.h"

#include "core/exception.h"
#include "einvoice/ksefexporter.h"

#include <QBuffer>
#include <QHash>
#include <QRegularExpression>

namespace {

const QString KWrap = QStringLiteral("KsefExporter: Błąd podczas eksportu dokumentu: ");
const QString KClass = QStringLiteral("KsefExporter: ");

// What to do after the texts the exporter shares with the service's rules.
struct TAdvice
{
  // Compared with the start of the message, case included, so a changed wording in the exporter
  // loses its advice without any error.
  const char *Start;
  const char *Advice;
};
const TAdvice KAdvice[] = {
    {"W adresie sprzedawcy jest zbyt dużo informacji.",
     "Linia adresu może mieć najwyżej 512 znaków: skróć adres sprzedawcy."},
    {"Nie znaleziono pasujących pól na dopisanie kwoty zależnej od stawki VAT",
     "Wybierz w pozycjach stawkę VAT właściwą dla tego rodzaju faktury i nabywcy."},
    {"Nie rozpoznano stawki VAT",
     "Wybierz w pozycjach stawkę VAT właściwą dla tego rodzaju faktury."},
    {"Nie podano nazwy sprzedawcy", "Uzupełnij dane sprzedawcy (Plik -> Ustawienia)."},
    {"Nie podano adresu sprzedawcy", "Uzupełnij dane sprzedawcy (Plik -> Ustawienia)."},
    {"Nie podano numeru dokumentu.", "Wpisz numer dokumentu (Dane dokumentu -> Ogólne)."},
    {"Nie podano kodu kraju", "Wybierz kraj w danych tego podmiotu."},
    {"Nie podano przepisu podstawy zwolnienia",
     "Wpisz przepis w polu \"Szczegółowo podstawa zwolnienia (przepis)\" (Dane dokumentu -> "
     "VAT)."},
};

// The element a schema message is about: "Element '{ns}P_2': ..." gives P_2.
QString SchemaElement(const QString &Message)
{
  // The "{ns}" part is optional, so "Element 'P_2'" gives P_2 as well; a message of another form
  // gives an empty text.
  static const QRegularExpression re(QStringLiteral("Element '(?:\\{[^}]*\\})?([^']+)'"));
  const QRegularExpressionMatch m = re.match(Message);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The window's name of a field the invoice's dates are written to, or the
// element's own name for the rest.
QString FieldName(const QString &Element)
{
  static const QHash<QString, QString> names = {
      {QStringLiteral("P_1"), QStringLiteral("Data wystawienia")},
      {QStringLiteral("P_6"), QStringLiteral("Data sprzedaży")},
      {QStringLiteral("P_6_Od"), QStringLiteral("Data sprzedaży")},
      {QStringLiteral("P_6_Do"), QStringLiteral("Data sprzedaży do")},
      {QStringLiteral("Termin"), QStringLiteral("Termin płatności")},
  };
  return names.value(Element, Element);
}

} // namespace

QString KsefExportUserMessage(const QString &Message)
{
  QString m = Message;
  // KWrap itself begins with KClass, so the longer prefix is tested first; the other way round
  // "Błąd podczas eksportu dokumentu: " would stay in front and no entry of KAdvice would match.
  if (m.startsWith(KWrap))
    m.remove(0, KWrap.size());
  else if (m.startsWith(KClass))
    m.remove(0, KClass.size());
  for (const TAdvice &a : KAdvice)
    if (m.startsWith(QString::fromUtf8(a.Start))) {
      // "Nie rozpoznano stawki VAT" has no full stop of its own, so one is added before the
      // advice; a text that ends with one keeps it single.
      m = m.trimmed();
      if (!m.endsWith(u'.'))
        m += u'.';
      return m + u' ' + QString::fromUtf8(a.Advice);
    }
  return m;
}

QString KsefIssueRefusal(TDokument &Dok)
{
  QByteArray xml;
  QBuffer buffer(&xml);
  buffer.open(QIODevice::WriteOnly);
  try {
    TKsefExporter().ExportToKsef(&buffer, Dok);
  } catch (const Exception &e) {
    return KsefExportUserMessage(e.Message());
  }
  // Reached only when the export raised nothing, so xml holds the whole invoice.
  const QStringList errors = TKsefExporter::SchemaErrors(xml);
  if (errors.isEmpty())
    return {};
  // The validator's own words are English and technical: the field it names
  // is what the user needs.
  const QString element = SchemaElement(errors.front());
  if (element.isEmpty())
    return QStringLiteral("Faktura nie jest zgodna ze schematem FA(3) i KSeF jej nie przyjmie. "
                          "Sprawdź dane dokumentu (KSeF: Testuj XML pokaże szczegóły).");
  return QStringLiteral("Pole \"%1\" faktury nie jest zgodne ze schematem FA(3) i KSeF jej nie "
                        "przyjmie. Popraw dane dokumentu w tym polu.")
      .arg(FieldName(element));
}
