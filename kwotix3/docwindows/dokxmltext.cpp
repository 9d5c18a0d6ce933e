#include "docwindows/dokxmltext.h"

#include "core/helpers.h"
#include "documents/dokument.h"
#include "documents/xmlparser.h"

#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

QString Where(const QString &Xml, qsizetype At)
{
  At = std::clamp<qsizetype>(At, 0, Xml.size());
  const QStringView before = QStringView(Xml).left(At);
  const qsizetype line = before.count(u'\n') + 1;
  const qsizetype col = At - (before.lastIndexOf(u'\n') + 1) + 1;
  return QStringLiteral("wiersz %1, kolumna %2").arg(line).arg(col);
}

QString NotXml(const QString &Xml, qsizetype At, const QString &Reason)
{
  return QStringLiteral("Treść nie jest poprawnym dokumentem XML (%1): %2.")
      .arg(Where(Xml, At), Reason);
}

QString CodeOf(char32_t c)
{
  return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

// The first character a stored text may not hold: a control character
// other than tab, line feed and carriage return, U+FFFE, U+FFFF or half a
// surrogate pair (which would not even survive the UTF-8 blob).
QString ForbiddenChar(const QString &Xml)
{
  for (qsizetype i = 0; i < Xml.size(); ++i) {
    const char16_t u = Xml[i].unicode();
    char32_t c = u;
    if (QChar::isHighSurrogate(u) && i + 1 < Xml.size() && Xml[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(u, Xml[i + 1].unicode());
      ++i;
    }
    if (!IsXmlChar(c))
      return NotXml(Xml, i, QStringLiteral("znak %1 jest w XML niedozwolony").arg(CodeOf(c)));
  }
  return QString();
}

// What stands outside the one root element, or a declaration the text may
// not carry ("" when only the prolog, blanks, comments and processing
// instructions surround the root): a DOCTYPE may declare entities, and
// whatever stands beside the root is no part of the document. Markup the
// tolerant parser takes is left to the strict reading.
QString OutsideRoot(const QString &Xml)
{
  TXmlParser p;
  p.LoadFromText(Xml);
  p.StartScan();
  int depth = 0;
  bool rootSeen = false, rootDone = false;
  try {
    while (p.Scan()) {
      const TXmlPartType t = p.CurPartType;
      const bool element = t == TXmlPartType::ptStartTag || t == TXmlPartType::ptEmptyTag;
      const bool text = (t == TXmlPartType::ptContent || t == TXmlPartType::ptCData) &&
                        !p.CurContent.trimmed().isEmpty();
      if (t == TXmlPartType::ptDtdc)
        return QStringLiteral("Treść zawiera deklarację <!%1>: dokument nie może mieć deklaracji "
                              "typu ani encji.")
            .arg(p.CurName);
      if (rootDone && element)
        return QStringLiteral(
                   "Treść zawiera więcej niż jeden dokument: po końcu dokumentu stoi element <%1>.")
            .arg(p.CurName);
      if (rootDone && text)
        return QStringLiteral(
                   "Treść zawiera więcej niż jeden dokument: po końcu dokumentu stoi tekst \"%1\".")
            .arg(p.CurContent.trimmed().left(40));
      if (!rootSeen && element && !TDokument::IsRoot(p.CurName))
        return QStringLiteral("Przed początkiem dokumentu stoi element <%1>.").arg(p.CurName);
      if (!rootSeen && text)
        return QStringLiteral("Przed początkiem dokumentu stoi tekst \"%1\".")
            .arg(p.CurContent.trimmed().left(40));
      rootSeen = rootSeen || element;
      if (t == TXmlPartType::ptStartTag)
        ++depth;
      else if (t == TXmlPartType::ptEndTag && depth > 0 && --depth == 0)
        rootDone = true;
      else if (t == TXmlPartType::ptEmptyTag && depth == 0)
        rootDone = true;
    }
  } catch (const EXmlParseError &) {
  }
  return QString();
}

// The reference that ends just before At, when it is one that XML without a
// DTD does not know or that names a forbidden character; Start is where it
// begins.
QString BadReference(const QString &Xml, qsizetype At, qsizetype &Start)
{
  static const QRegularExpression ref(
      QStringLiteral("&(#[xX]([0-9A-Fa-f]+)|#([0-9]+)|([^\\s&;<>\"']+));$"));
  const qsizetype from = std::max<qsizetype>(0, At - 64);
  const QRegularExpressionMatch m = ref.match(QStringView(Xml).mid(from, At - from));
  if (!m.hasMatch())
    return QString();
  const QString all = m.captured(0);
  Start = from + m.capturedStart(0);
  if (m.hasCaptured(4)) {
    static const QStringList known = {"lt", "gt", "amp", "apos", "quot"};
    if (known.contains(m.captured(4)))
      return QString();
    return QStringLiteral("encja %1 nie jest określona (bez deklaracji typu dokument zna tylko "
                          "&lt; &gt; &amp; &apos; &quot; i odwołania do znaków)")
        .arg(all);
  }
  bool ok = false;
  const qulonglong c =
      m.hasCaptured(2) ? m.captured(2).toULongLong(&ok, 16) : m.captured(3).toULongLong(&ok, 10);
  if (ok && c <= 0x10FFFF && IsXmlChar(char32_t(c)))
    return QString();
  return QStringLiteral("odwołanie %1 wskazuje znak niedozwolony w XML").arg(all);
}

// The text as the strict reading takes it, with what the program itself
// writes: a KSeF correction's <ByloWaluta> closed by </Waluta>, as every
// stored correction has it, is read as a matching pair (changed in place, so
// every position stays).
QString WithOwnQuirks(const QString &Xml)
{
  static const QRegularExpression bylo(
      QStringLiteral("<ByloWaluta(?=[\\s>])[^<>]*>[^<]*</Waluta>"));
  QString out = Xml;
  for (auto it = bylo.globalMatch(Xml); it.hasNext();)
    out.replace(it.next().capturedStart() + 1, 10, QStringLiteral("Waluta    "));
  return out;
}

// The strict reading: well-formed XML 1.0 (names unchecked against
// namespaces), one root of a document and none inside it.
QString NotWellFormed(const QString &Xml)
{
  QXmlStreamReader r(WithOwnQuirks(Xml));
  r.setNamespaceProcessing(false);
  QList<QString> open;
  bool rootSeen = false;
  qsizetype prevEnd = 0;
  // Where the part after the last one read begins: the reader has taken
  // the "<" that ends a text already.
  auto tokenStart = [&] {
    qsizetype i = prevEnd;
    if (i > 0 && Xml[i - 1] == u'<')
      --i;
    while (i < Xml.size() && Xml[i].isSpace())
      ++i;
    return i;
  };
  while (!r.atEnd()) {
    const QXmlStreamReader::TokenType t = r.readNext();
    if (t == QXmlStreamReader::Invalid)
      break;
    if (t == QXmlStreamReader::DTD)
      return QStringLiteral("Treść zawiera deklarację <!DOCTYPE>: dokument nie może mieć "
                            "deklaracji typu ani encji.");
    if (t == QXmlStreamReader::StartElement) {
      const QString name = r.name().toString();
      if (!open.isEmpty() && TDokument::IsRoot(name))
        return NotXml(Xml, tokenStart(),
                      QStringLiteral("wewnątrz dokumentu stoi drugi element <%1>").arg(name));
      open << name;
      rootSeen = true;
    } else if (t == QXmlStreamReader::EndElement && !open.isEmpty()) {
      open.removeLast();
    }
    prevEnd = r.characterOffset();
  }
  if (!r.hasError())
    return QString();

  const qsizetype at = tokenStart();
  const QStringView rest = QStringView(Xml).mid(at);
  if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
    return NotXml(
        Xml, Xml.size(),
        open.isEmpty()
            ? QStringLiteral("treść nie zawiera elementu dokumentu")
            : QStringLiteral("treść kończy się przed zamknięciem elementu <%1>").arg(open.last()));
  qsizetype refAt = 0;
  if (const QString bad = BadReference(Xml, r.characterOffset(), refAt); !bad.isEmpty())
    return NotXml(Xml, refAt, bad);
  static const QRegularExpression decl(QStringLiteral("^<\\?xml[\\s?]"),
                                       QRegularExpression::CaseInsensitiveOption);
  if (decl.match(rest).hasMatch())
    return NotXml(Xml, at,
                  QStringLiteral("deklaracja <?xml ... ?> może stać tylko na początku treści"));
  static const QRegularExpression endTag(QStringLiteral("^</([^\\s>]*)"));
  if (const QRegularExpressionMatch m = endTag.match(rest); m.hasMatch()) {
    const QString tag = QStringLiteral("</%1>").arg(m.captured(1));
    if (open.isEmpty())
      return NotXml(
          Xml, at,
          rootSeen
              ? QStringLiteral("znacznik końcowy %1 stoi po końcu dokumentu").arg(tag)
              : QStringLiteral("znacznik końcowy %1 stoi przed początkiem dokumentu").arg(tag));
    return NotXml(
        Xml, at,
        QStringLiteral("znacznik końcowy %1 nie zamyka elementu <%2>").arg(tag, open.last()));
  }
  QString near = rest.left(40).toString();
  near = near.left(near.indexOf(u'\n') < 0 ? near.size() : near.indexOf(u'\n')).trimmed();
  return NotXml(Xml, at, QStringLiteral("błąd składni przy \"%1\"").arg(near));
}

} // namespace

QString DokXmlTextError(const QString &Xml)
{
  if (QString e = ForbiddenChar(Xml); !e.isEmpty())
    return e;
  if (QString e = OutsideRoot(Xml); !e.isEmpty())
    return e;
  return NotWellFormed(Xml);
}
