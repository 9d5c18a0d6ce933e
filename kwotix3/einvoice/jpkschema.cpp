#include "einvoice/jpkschema.h"

#include "common/firstxmlerror.h"

#include "common/xmlmeminput.h"
#include "core/exception.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

const QString kRoot = QStringLiteral(":/jpk/");

// Every address by which the schemas name each other, with the shipped copy
// it stands for (the catalog's system and uri entries).
const std::map<std::string, QByteArray> &Shipped()
{
  static const std::map<std::string, QByteArray> files = [] {
    std::map<std::string, QByteArray> m;
    QFile f(kRoot + QStringLiteral("catalog.xml"));
    if (!f.open(QIODevice::ReadOnly))
      return m;
    QXmlStreamReader r(&f);
    while (!r.atEnd()) {
      if (r.readNext() != QXmlStreamReader::StartElement)
        continue;
      const auto a = r.attributes();
      const QString address = a.hasAttribute(QStringLiteral("systemId"))
                                  ? a.value(QStringLiteral("systemId")).toString()
                                  : a.value(QStringLiteral("name")).toString();
      const QString uri = a.value(QStringLiteral("uri")).toString();
      if (address.isEmpty() || uri.isEmpty() || uri.contains(u'/'))
        continue;
      QFile x(kRoot + uri);
      if (x.open(QIODevice::ReadOnly))
        m[address.toStdString()] = x.readAll();
    }
    return m;
  }();
  return files;
}

// Serves the shipped copies and nothing else: no file, no network.
xmlParserInputPtr ShippedOnly(const char *url, const char *, xmlParserCtxtPtr ctxt)
{
  if (!url)
    return nullptr;
  std::string key(url);
  if (key.starts_with("https://"))
    key = "http://" + key.substr(8);
  const auto it = Shipped().find(key);
  return it == Shipped().end()
             ? nullptr
             : XmlMemoryInput(ctxt, it->first,
                              std::string_view(it->second.constData(), size_t(it->second.size())));
}

QString Line(const xmlError *e)
{
  QString m = QString::fromUtf8(e && e->message ? e->message : "").trimmed();
  if (e && e->line > 0)
    m = QStringLiteral("wiersz %1: ").arg(e->line) + m;
  return m;
}

// The first error (not a warning) of a check, with the node it is about
// where the check has a tree.
struct TFirst
{
  bool Seen = false;
  QString Message, Raw;
  xmlNodePtr Node = nullptr;
};

void KeepFirst(void *ctx, xmlErrorPtr e)
{
  auto &f = *static_cast<TFirst *>(ctx);
  if (f.Seen || !e || e->level < XML_ERR_ERROR)
    return;
  f.Seen = true;
  f.Message = QString::fromUtf8(e->message ? e->message : "").trimmed();
  f.Raw = Line(e);
  if (e->node && static_cast<xmlNodePtr>(e->node)->type == XML_ELEMENT_NODE)
    f.Node = static_cast<xmlNodePtr>(e->node);
}

struct TSchemaFree
{
  void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};

// The main schema compiled once per process; null with the reason.
xmlSchemaPtr Compiled(const QString &file, QString &why)
{
  static std::mutex lock;
  static std::map<QString, std::unique_ptr<xmlSchema, TSchemaFree>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto &slot = cache[file];
  if (slot)
    return slot.get();
  QFile f(kRoot + file);
  if (!f.open(QIODevice::ReadOnly)) {
    why = QStringLiteral("brak pliku schematu w programie");
    return nullptr;
  }
  const QByteArray text = f.readAll();
  TFirst first;
  xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(ShippedOnly);
  if (xmlSchemaParserCtxtPtr pctx = xmlSchemaNewMemParserCtxt(text.constData(), int(text.size()))) {
    xmlSchemaSetParserStructuredErrors(pctx, KeepFirst, &first);
    slot.reset(xmlSchemaParse(pctx));
    xmlSchemaFreeParserCtxt(pctx);
  }
  xmlSetExternalEntityLoader(previous);
  if (!slot)
    why = first.Seen ? first.Raw : QStringLiteral("schemat się nie kompiluje");
  return slot.get();
}

QString LocalName(const xmlNode *n)
{
  return QString::fromUtf8(reinterpret_cast<const char *>(n->name));
}

// Where in the file a node is: its record (a child of the root, or of the
// register's Ewidencja), the record's place among its namesakes, and the
// path below it.
void Locate(xmlNodePtr node, TJPKSchemaFault &fault)
{
  QStringList path;
  for (xmlNodePtr n = node; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    path.prepend(LocalName(n));
  path.removeFirst(); // the root
  if (!path.isEmpty() && path.first() == u"Ewidencja" && path.size() > 1)
    path.removeFirst();
  if (path.isEmpty())
    return;
  fault.Record = path.takeFirst();
  fault.Field = path.join(u'/');
  xmlNodePtr record = node;
  for (qsizetype i = 0; i < path.size(); ++i)
    record = record->parent;
  int index = 0;
  for (xmlNodePtr s = record->prev; s; s = s->prev)
    if (s->type == XML_ELEMENT_NODE && xmlStrEqual(s->name, record->name))
      ++index;
  fault.RecordIndex = index;
}

// Names of expected elements without their namespace: "( {ns}P_6, {ns}P_13_1 )".
QString Expected(const QString &list)
{
  static const QRegularExpression ns(QStringLiteral("\\{[^}]*\\}"));
  QString s = list;
  s.remove(ns);
  return s.remove(u'(').remove(u')').simplified();
}

} // namespace

QString JPKSchemaFileName(TDokExportFileType type, int variant)
{
  if (type == TDokExportFileType::ftJPKFA)
    return QStringLiteral("Schemat_JPK_FA(4)_v1-0.xsd");
  const QString form =
      type == TDokExportFileType::ftJPKV7M ? QStringLiteral("V7M") : QStringLiteral("V7K");
  return QStringLiteral("Schemat_JPK_%1(%2)_v1-%3.xsd")
      .arg(form)
      .arg(variant)
      .arg(variant == 1 ? QStringLiteral("2E") : QStringLiteral("0E"));
}

QString JPKSchemaMessageText(const QString &message)
{
  QString m = message.trimmed();
  static const QRegularExpression prefix(
      QStringLiteral("^Element '[^']*'(, attribute '[^']*')?: "));
  m.remove(prefix);
  const struct
  {
    const char *Pattern, *Text;
  } kinds[] = {
      {"\\[facet 'maxInclusive'\\] The value '(.*)' is greater than the maximum value allowed "
       "\\('(.*)'\\)",
       "wartość „%1” jest większa niż najwyższa, jaką przyjmuje schemat („%2”)"},
      {"\\[facet 'minInclusive'\\] The value '(.*)' is less than the minimum value allowed "
       "\\('(.*)'\\)",
       "wartość „%1” jest mniejsza niż najniższa, jaką przyjmuje schemat („%2”)"},
      {"\\[facet 'maxExclusive'\\] The value '(.*)' must be less than '(.*)'",
       "wartość „%1” musi być mniejsza niż „%2”"},
      {"\\[facet 'minExclusive'\\] The value '(.*)' must be greater than '(.*)'",
       "wartość „%1” musi być większa niż „%2”"},
      {"\\[facet 'enumeration'\\] The value '(.*)' is not an element of the set",
       "wartość „%1” nie należy do wykazu wartości, które przyjmuje schemat"},
      {"\\[facet 'pattern'\\] The value '(.*)' is not accepted by the pattern",
       "wartość „%1” nie ma postaci, jaką przyjmuje schemat"},
      {"\\[facet 'maxLength'\\] The value has a length of '(.*)'; this exceeds the allowed "
       "maximum length of '(.*)'",
       "tekst ma %1 znaków, a schemat przyjmuje najwyżej %2"},
      {"\\[facet 'minLength'\\] The value has a length of '(.*)'; this underruns the allowed "
       "minimum length of '(.*)'",
       "tekst ma %1 znaków, a schemat wymaga co najmniej %2"},
      {"\\[facet 'totalDigits'\\] The value '(.*)' has more digits than are allowed \\('(.*)'\\)",
       "wartość „%1” ma więcej cyfr, niż przyjmuje schemat (najwyżej %2)"},
      {"\\[facet 'fractionDigits'\\] The value '(.*)' has more fractional digits than are "
       "allowed \\('(.*)'\\)",
       "wartość „%1” ma więcej cyfr po przecinku, niż przyjmuje schemat (najwyżej %2)"},
      {"^'(.*)' is not a valid value of the", "wartość „%1” nie jest poprawna dla tego pola"},
      {"^The value '(.*)' does not match the fixed value constraint '(.*)'",
       "wartość „%1” różni się od jedynej, jaką przyjmuje schemat („%2”)"},
      {"^Missing child element\\(s\\)\\. Expected is( one of)? (\\(.*\\))",
       "brakuje wymaganego pola (oczekiwane: %2)"},
      {"^This element is not expected\\. Expected is( one of)? (\\(.*\\))",
       "to pole jest w tym miejscu niedozwolone (oczekiwane: %2)"},
      {"^This element is not expected", "to pole jest w tym miejscu niedozwolone"},
      {"^Character content other than whitespace is not allowed",
       "w tym miejscu schemat nie przyjmuje tekstu"},
      {"^The attribute '(.*)' is required but missing", "brakuje wymaganego atrybutu „%1”"},
  };
  for (const auto &k : kinds) {
    const QRegularExpression re(QString::fromUtf8(k.Pattern));
    const QRegularExpressionMatch match = re.match(m);
    if (!match.hasMatch())
      continue;
    // %1, %2: the captures, a list of elements without namespaces.
    const QString text = QString::fromUtf8(k.Text);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == u'%' && i + 1 < text.size() && text[i + 1].isDigit()) {
        const QString c = match.captured(text[++i].digitValue());
        out += c.startsWith(u'(') ? Expected(c) : c;
      } else {
        out += text[i];
      }
    }
    return out;
  }
  return QStringLiteral("schemat nie przyjmuje tej zawartości");
}

std::optional<TJPKSchemaFault> JPKSchemaCheck(TDokExportFileType type, int variant,
                                              QByteArrayView xml)
{
  const QString file = JPKSchemaFileName(type, variant);
  QString why;
  xmlSchemaPtr schema = Compiled(file, why);
  if (!schema)
    throw Exception(QStringLiteral("Nie można wczytać schematu %1: %2").arg(file, why));
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

  // Streamed first, through the validator's own parser callbacks: a valid
  // file never becomes a tree, nor a node of a reader (that doubled the
  // time a long file took). The file is the export's own text: it names no
  // entity or document to fetch.
  TFirst streamed;
  bool valid = false;
  if (xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema)) {
    xmlSchemaSetValidStructuredErrors(v, KeepFirst, &streamed);
    if (xmlParserInputBufferPtr in =
            xmlParserInputBufferCreateMem(xml.data(), int(xml.size()), XML_CHAR_ENCODING_NONE))
      // The stream is freed by the validation.
      valid = xmlSchemaValidateStream(v, in, XML_CHAR_ENCODING_NONE, nullptr, nullptr) == 0;
    xmlSchemaFreeValidCtxt(v);
  }
  if (valid)
    return std::nullopt;

  // Only a file found wrong is read whole, for the place of its first fault.
  TJPKSchemaFault fault;
  xmlParserCtxtPtr pctx = xmlNewParserCtxt();
  xmlDocPtr doc = nullptr;
  QString parseFault;
  if (pctx) {
    // The first fault names the place; the context keeps only the last of its echoes.
    kwxml::FirstXmlError firstParse;
    doc = xmlCtxtReadMemory(pctx, xml.data(), int(xml.size()), "jpk.xml", nullptr,
                            options | XML_PARSE_COMPACT);
    if (!doc && firstParse.Seen())
      parseFault = (firstParse.Line() > 0
                        ? QStringLiteral("wiersz %1: ").arg(firstParse.Line())
                        : QString()) +
                   QString::fromStdString(firstParse.Text());
  }
  if (!doc) {
    fault.Raw = !parseFault.isEmpty() ? parseFault
                : pctx                ? Line(xmlCtxtGetLastError(pctx))
                                      : streamed.Raw;
    fault.Text = QStringLiteral("plik nie jest poprawnym dokumentem XML");
    if (pctx)
      xmlFreeParserCtxt(pctx);
    return fault;
  }
  xmlFreeParserCtxt(pctx);
  TFirst first;
  if (xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema)) {
    xmlSchemaSetValidStructuredErrors(v, KeepFirst, &first);
    xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
  }
  const TFirst &f = first.Seen ? first : streamed;
  fault.Raw = f.Raw;
  fault.Text = JPKSchemaMessageText(f.Message);
  if (first.Seen && first.Node)
    Locate(first.Node, fault);
  xmlFreeDoc(doc);
  return fault;
}
