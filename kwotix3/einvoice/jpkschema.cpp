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

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A message with the line it is about, when libxml2 gave one.
QString AtLine(int line, const QString &message)
{
  return line > 0 ? QStringLiteral("wiersz %1: ").arg(line) + message : message;
}

QString Line(const xmlError *e)
{
  return AtLine(e ? e->line : 0, QString::fromUtf8(e && e->message ? e->message : "").trimmed());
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
      parseFault = AtLine(firstParse.Line(), QString::fromStdString(firstParse.Text()));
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

struct TJPKSchemaStream::TState
{
  QString File, SchemaFault;
  xmlSchemaValidCtxtPtr Valid = nullptr;
  xmlSchemaSAXPlugPtr Plug = nullptr;
  xmlParserCtxtPtr Parser = nullptr;
  TFirst First;
  bool Ended = false, Result = false;

  // Between the writer and the checker: the pieces to check, and the
  // checked ones to fill again (the same memory each time).
  std::mutex Lock;
  std::condition_variable Changed;
  std::deque<QByteArray> Queue, Spare;
  bool Closing = false; // no more pieces: the file ends (or is dropped)
  bool Dropped = false; // ended without asking for the result
  bool Broken = false;  // the parser stopped: the file is not taken
  std::thread Worker;

  void Parse(const QByteArray &bytes)
  {
    // In small pieces: the parser copies each into a buffer it keeps.
    for (qsizetype at = 0; at < bytes.size() && !Broken;) {
      const int n = int(std::min<qsizetype>(bytes.size() - at, 16 << 10));
      if (xmlParseChunk(Parser, bytes.data() + at, n, 0) != 0)
        Broken = true;
      at += n;
    }
  }

  void Run()
  {
    // Not well-formed text is told by the result; nothing reaches standard error.
    kwxml::FirstXmlError quiet;
    bool dropped = false;
    for (;;) {
      QByteArray piece;
      {
        std::unique_lock<std::mutex> l(Lock);
        Changed.wait(l, [this] { return !Queue.empty() || Closing; });
        dropped = Dropped;
        if (Queue.empty() || dropped)
          break;
        piece = std::move(Queue.front());
        Queue.pop_front();
      }
      if (!Broken)
        Parse(piece);
      piece.resize(0);
      std::lock_guard<std::mutex> l(Lock);
      Spare.push_back(std::move(piece));
      Changed.notify_all();
    }
    if (!Broken && !dropped)
      Broken = xmlParseChunk(Parser, nullptr, 0, 1) != 0;
    // A file that is no XML is told by the parser, not the validator.
    if (quiet.Seen() && !First.Seen) {
      First.Seen = true;
      First.Message = QString::fromStdString(quiet.Text()).trimmed();
      First.Raw = AtLine(quiet.Line(), First.Message);
    }
  }

  void Stop(bool drop)
  {
    {
      std::lock_guard<std::mutex> l(Lock);
      Closing = true;
      Dropped = Dropped || drop;
    }
    Changed.notify_all();
    if (Worker.joinable())
      Worker.join();
  }

  // Parser and plug go before the context they feed.
  void Release()
  {
    if (Parser)
      xmlFreeParserCtxt(Parser);
    Parser = nullptr;
    if (Plug)
      xmlSchemaSAXUnplug(Plug);
    Plug = nullptr;
    if (Valid)
      xmlSchemaFreeValidCtxt(Valid);
    Valid = nullptr;
  }
};

TJPKSchemaStream::TJPKSchemaStream(TDokExportFileType type, int variant)
    : F(std::make_unique<TState>())
{
  F->File = JPKSchemaFileName(type, variant);
  xmlSchemaPtr schema = Compiled(F->File, F->SchemaFault);
  if (!schema)
    return;
  F->Valid = xmlSchemaNewValidCtxt(schema);
  if (F->Valid) {
    xmlSchemaSetValidStructuredErrors(F->Valid, KeepFirst, &F->First);
    // With no handlers of our own the validator's are the parser's only
    // ones, as in the whole-file check.
    xmlSAXHandlerPtr sax = nullptr;
    void *user = nullptr;
    F->Plug = xmlSchemaSAXPlug(F->Valid, &sax, &user);
    if (F->Plug)
      F->Parser = xmlCreatePushParserCtxt(sax, user, nullptr, 0, "jpk.xml");
  }
  if (!F->Parser) {
    F->Broken = true;
    return;
  }
  xmlCtxtUseOptions(F->Parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Checked beside the writing: the file's own thread goes on with the
  // next documents meanwhile. The schema is only read by it.
  F->Worker = std::thread([state = F.get()] { state->Run(); });
}

TJPKSchemaStream::~TJPKSchemaStream()
{
  F->Stop(true);
  F->Release();
}

void TJPKSchemaStream::Feed(QByteArray &bytes)
{
  if (!F->Worker.joinable() || bytes.isEmpty()) {
    bytes.resize(0);
    return;
  }
  std::unique_lock<std::mutex> l(F->Lock);
  // A few pieces ahead at most: the memory a check far behind would take.
  F->Changed.wait(l, [this] { return F->Queue.size() < 2; });
  F->Queue.push_back(std::move(bytes));
  bytes = QByteArray();
  if (!F->Spare.empty()) {
    bytes = std::move(F->Spare.front());
    F->Spare.pop_front();
  }
  l.unlock();
  F->Changed.notify_all();
}

bool TJPKSchemaStream::Valid()
{
  if (!F->SchemaFault.isEmpty())
    throw Exception(
        QStringLiteral("Nie można wczytać schematu %1: %2").arg(F->File, F->SchemaFault));
  if (F->Ended)
    return F->Result;
  F->Ended = true;
  F->Stop(false);
  F->Result = !F->Broken && F->Parser && F->Parser->wellFormed && xmlSchemaIsValid(F->Valid) == 1 &&
              !F->First.Seen;
  F->Release();
  return F->Result;
}

QString TJPKSchemaStream::FirstMessage() const
{
  return F->First.Seen ? F->First.Raw : QString();
}
