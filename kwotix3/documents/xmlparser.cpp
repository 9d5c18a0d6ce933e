/*
 * Cuts a UTF-8 buffer into XML parts, one for each call of Scan, and leaves the part in the Cur
 * fields until the next call. Scan looks at the bytes at FPos and picks the method for that kind
 * of part, which fills the fields and moves FPos just past it. Offsets into the buffer count
 * bytes; its text becomes a QString through Decode. Nothing tracks nesting, so pairing start and
 * end tags is left to the reader.
 */
#include "documents/xmlparser.h"

#include <cstring>

namespace {

bool IsSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes of 0x80 and above belong to multi-byte UTF-8 characters, which XML
// allows in names; the parser does not judge which of them are letters.
bool IsNameStart(char c)
{
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

bool IsNameChar(char c)
{
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// QChar::isSpace knows more blanks than IsSpace does, the no-break space among them. An empty
// string counts as all space.
bool IsAllSpace(const QString &s)
{
  for (QChar c : s)
    if (!c.isSpace())
      return false;
  return true;
}

} // namespace

// A missing attribute and an empty one look the same here; Has tells them apart.
QString TXmlAttrList::Value(const QString &name) const
{
  for (const TXmlAttr &a : *this)
    if (a.Name == name)
      return a.Value;
  return {};
}

bool TXmlAttrList::Has(const QString &name) const
{
  for (const TXmlAttr &a : *this)
    if (a.Name == name)
      return true;
  return false;
}

void TXmlParser::LoadFromBuffer(const QByteArray &utf8)
{
  FBuffer = utf8;
  StartScan();
}

// Offsets then count bytes of the UTF-8 form, not characters of the given text: in "ż<a>" the tag
// starts at 2.
void TXmlParser::LoadFromText(const QString &text)
{
  LoadFromBuffer(text.toUtf8());
}

// Jumping to a kept CurStart makes the next Scan read that part again. An offset inside a part is
// not noticed: the scan goes on as if a part began there.
void TXmlParser::JumpTo(qsizetype pos)
{
  FPos = qBound<qsizetype>(0, pos, FBuffer.size());
  CurPartType = TXmlPartType::ptNone;
  CurName.clear();
  CurContent.clear();
  CurAttr.clear();
  CurStart = CurFinal = FPos;
}

// Needs 0 <= from <= to <= the buffer size; nothing is checked here.
QString TXmlParser::Decode(qsizetype from, qsizetype to) const
{
  return QString::fromUtf8(FBuffer.constData() + from, to - from);
}

QString TXmlParser::Snippet(qsizetype from, int chars) const
{
  from = qBound<qsizetype>(0, from, FBuffer.size());
  // Four bytes at most per character, so this window always holds enough.
  const qsizetype to = qMin(FBuffer.size(), from + qsizetype(chars) * 4);
  return Decode(from, to).left(chars);
}

// Works in one pass and does not look at replaced text again, so "&amp;lt;" gives "&lt;" and not
// "<".
QString TXmlParser::DecodeEntities(const QString &text)
{
  if (!text.contains(u'&'))
    return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'&') {
      out += c;
      continue;
    }
    // Entity names are short; a far semicolon belongs to something else, and
    // looking only this far keeps a text full of "&" from being scanned anew
    // at each one.
    const qsizetype near = QStringView(text).mid(i + 1, 12).indexOf(u';');
    // near counts from the character after "&". For "&amp;" at 0 it is 3, so semi is 4 and ref is
    // the three characters between.
    const qsizetype semi = near < 0 ? -1 : i + 1 + near;
    if (semi < 0) {
      out += c;
      continue;
    }
    const QStringView ref = QStringView(text).mid(i + 1, semi - i - 1);
    QString repl;
    if (ref == u"amp")
      repl = QStringLiteral("&");
    else if (ref == u"lt")
      repl = QStringLiteral("<");
    else if (ref == u"gt")
      repl = QStringLiteral(">");
    else if (ref == u"quot")
      repl = QStringLiteral("\"");
    else if (ref == u"apos")
      repl = QStringLiteral("'");
    else if (ref.size() >= 2 && ref[0] == u'#') {
      bool ok = false;
      uint code = 0;
      // "&#x41;" and "&#65;" both give code 65, the letter A. Digits that do not parse or overflow
      // leave ok false.
      if (ref[1] == u'x' || ref[1] == u'X')
        code = ref.mid(2).toUInt(&ok, 16);
      else
        code = ref.mid(1).toUInt(&ok, 10);
      // Only characters XML can carry: no NUL, no lone surrogate halves.
      if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        const char32_t cp = code;
        repl = QString::fromUcs4(&cp, 1);
      }
    }
    // A null repl means no known reference. Just the "&" is copied and the rest follows as
    // ordinary characters, so "&foo;" comes out unchanged.
    if (repl.isNull()) {
      out += c;
      continue;
    }
    out += repl;
    // The loop's ++i then steps past the semicolon.
    i = semi;
  }
  return out;
}

// Leaves CurStart at the broken part, so that a caller can show it with Snippet, and FPos at the
// end, so that a Scan after the exception returns false instead of failing again.
void TXmlParser::Truncated(qsizetype partStart)
{
  CurStart = partStart;
  CurFinal = FBuffer.size();
  FPos = FBuffer.size();
  CurPartType = TXmlPartType::ptNone;
  throw EXmlParseError(QStringLiteral("Nieoczekiwany koniec tekstu XML."));
}

// Returns p itself when no name starts there. Callers take that as an empty name or, in
// ParseAttributes, as a stray character.
qsizetype TXmlParser::ReadName(qsizetype p) const
{
  const qsizetype n = FBuffer.size();
  if (p < n && IsNameStart(FBuffer[p]))
    while (p < n && IsNameChar(FBuffer[p]))
      ++p;
  return p;
}

// A "<" that is the last byte counts as text, not as markup cut short.
bool TXmlParser::StartsMarkup(qsizetype lt) const
{
  if (lt + 1 >= FBuffer.size())
    return false;
  const char c = FBuffer[lt + 1];
  return c == '/' || c == '!' || c == '?' || IsNameStart(c);
}

bool TXmlParser::Scan()
{
  const qsizetype n = FBuffer.size();
  // Goes round again only when ScanContent skipped a blank text; FPos has moved by then, so each
  // round makes progress.
  for (;;) {
    CurName.clear();
    CurContent.clear();
    CurAttr.clear();
    if (FPos >= n) {
      CurPartType = TXmlPartType::ptNone;
      CurStart = CurFinal = n;
      return false;
    }
    const qsizetype p = FPos;
    if (FBuffer[p] == '<' && StartsMarkup(p)) {
      const char c = FBuffer[p + 1];
      if (c == '/')
        ScanEndTag(p);
      else if (c == '!') {
        // Both longer openings have to be tested before ScanDeclaration, because they begin with
        // "<!" too.
        if (FBuffer.mid(p, 4) == "<!--")
          ScanUntil(p, p + 4, "-->", TXmlPartType::ptComment);
        else if (FBuffer.mid(p, 9) == "<![CDATA[")
          ScanUntil(p, p + 9, "]]>", TXmlPartType::ptCData);
        else
          ScanDeclaration(p);
      } else if (c == '?')
        ScanPI(p);
      else
        ScanTag(p);
      return true;
    }
    if (ScanContent(p))
      return true;
  }
}

// Whatever stands between the name and ">" is dropped, and the name may be empty.
void TXmlParser::ScanEndTag(qsizetype lt)
{
  const qsizetype nameEnd = ReadName(lt + 2);
  const qsizetype gt = FBuffer.indexOf('>', nameEnd);
  if (gt < 0)
    Truncated(lt);
  CurPartType = TXmlPartType::ptEndTag;
  CurName = Decode(lt + 2, nameEnd);
  CurStart = lt;
  CurFinal = FPos = gt + 1;
}

void TXmlParser::ScanUntil(qsizetype lt, qsizetype bodyStart, const char *terminator,
                           TXmlPartType type)
{
  // The search starts after the opening, so the dashes of "<!-->" cannot serve as its end as well.
  // The body is handed out without resolving entities or trimming, whatever Normalize says.
  const qsizetype end = FBuffer.indexOf(terminator, bodyStart);
  if (end < 0)
    Truncated(lt);
  CurPartType = type;
  CurContent = Decode(bodyStart, end);
  CurStart = lt;
  CurFinal = FPos = end + qsizetype(std::strlen(terminator));
}

void TXmlParser::ScanDeclaration(qsizetype lt)
{
  // <!DOCTYPE name [ internal subset ]>: the subset may hold ">" of its own
  // declarations, so brackets and quotes are followed to find the real end.
  const qsizetype n = FBuffer.size();
  qsizetype p = lt + 2;
  int depth = 0;
  // In <!DOCTYPE a [<!ENTITY b "x>y">]> the first ">" is quoted, the second stands at depth 1, and
  // the last, at depth 0, ends the part.
  char quote = 0;
  for (; p < n; ++p) {
    const char c = FBuffer[p];
    // Comments inside the subset may hold quotes and ">" of their own.
    if (!quote && depth > 0 && c == '<' && FBuffer.mid(p, 4) == "<!--") {
      const qsizetype close = FBuffer.indexOf("-->", p + 4);
      if (close < 0)
        break;
      // The loop's ++p then steps off the ">" that closes the comment.
      p = close + 2;
      continue;
    }
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'')
      quote = c;
    else if (c == '[')
      ++depth;
    else if (c == ']' && depth > 0)
      --depth;
    else if (c == '>' && depth == 0)
      break;
  }
  if (p >= n)
    Truncated(lt);
  CurPartType = TXmlPartType::ptDtdc;
  const qsizetype nameEnd = ReadName(lt + 2);
  CurName = Decode(lt + 2, nameEnd);
  CurContent = Decode(nameEnd, p);
  CurStart = lt;
  CurFinal = FPos = p + 1;
}

void TXmlParser::ScanPI(qsizetype lt)
{
  // ParseAttributes reports an unclosed value with CurStart, so this has to be set before the
  // call; ScanTag does the same.
  CurStart = lt;
  const qsizetype end = FBuffer.indexOf("?>", lt + 2);
  if (end < 0)
    Truncated(lt);
  const qsizetype nameEnd = ReadName(lt + 2);
  CurName = Decode(lt + 2, nameEnd);
  if (CurName.compare(u"xml", Qt::CaseInsensitive) == 0) {
    CurPartType = TXmlPartType::ptXmlProlog;
    qsizetype p = nameEnd;
    ParseAttributes(p, end, CurAttr);
  } else {
    CurPartType = TXmlPartType::ptPI;
    qsizetype b = nameEnd;
    while (b < end && IsSpace(FBuffer[b]))
      ++b;
    CurContent = Decode(b, end);
  }
  CurStart = lt;
  CurFinal = FPos = end + 2;
}

// Stops with p at ">" or "/>", or at end when neither came, and ScanTag tells these apart by p. A
// name without "=" is kept with an empty value, and repeated names are all kept.
void TXmlParser::ParseAttributes(qsizetype &p, qsizetype end, TXmlAttrList &into)
{
  while (p < end) {
    const char c = FBuffer[p];
    if (IsSpace(c)) {
      ++p;
      continue;
    }
    if (c == '>' || (c == '/' && p + 1 < end && FBuffer[p + 1] == '>'))
      return;
    const qsizetype nameEnd = ReadName(p);
    if (nameEnd == p) {
      // Stray character (a lone quote, "=" or "/"): skip it.
      ++p;
      continue;
    }
    TXmlAttr attr;
    attr.Name = Decode(p, nameEnd);
    p = nameEnd;
    while (p < end && IsSpace(FBuffer[p]))
      ++p;
    if (p < end && FBuffer[p] == '=') {
      ++p;
      while (p < end && IsSpace(FBuffer[p]))
        ++p;
      if (p < end && (FBuffer[p] == '"' || FBuffer[p] == '\'')) {
        const char q = FBuffer[p];
        // A quote that closes at or beyond end counts as unclosed, so a value in the prolog cannot
        // run over its "?>".
        const qsizetype close = FBuffer.indexOf(q, p + 1);
        if (close < 0 || close >= end)
          Truncated(CurStart);
        attr.Value = DecodeEntities(Decode(p + 1, close));
        p = close + 1;
      } else {
        // A slash ends an unquoted value only when ">" follows it: a=x/y> gives "x/y".
        const qsizetype b = p;
        while (p < end && !IsSpace(FBuffer[p]) && FBuffer[p] != '>' &&
               !(FBuffer[p] == '/' && p + 1 < end && FBuffer[p + 1] == '>'))
          ++p;
        attr.Value = DecodeEntities(Decode(b, p));
      }
    }
    into.append(attr);
  }
}

void TXmlParser::ScanTag(qsizetype lt)
{
  const qsizetype n = FBuffer.size();
  CurStart = lt;
  const qsizetype nameEnd = ReadName(lt + 1);
  CurName = Decode(lt + 1, nameEnd);
  qsizetype p = nameEnd;
  ParseAttributes(p, n, CurAttr);
  if (p >= n)
    Truncated(lt);
  // ParseAttributes stops at "/" only when ">" comes next, so two bytes are stepped over.
  if (FBuffer[p] == '/') {
    CurPartType = TXmlPartType::ptEmptyTag;
    p += 2;
  } else {
    CurPartType = TXmlPartType::ptStartTag;
    p += 1;
  }
  CurFinal = FPos = p;
}

// Returns false when Normalize made it skip a blank text; from must lie inside the buffer. In "a <
// b<c>" the first "<" is followed by a blank and is passed over, the second starts a tag, and the
// text is "a < b".
bool TXmlParser::ScanContent(qsizetype from)
{
  const qsizetype n = FBuffer.size();
  qsizetype p = from;
  for (;;) {
    // A "<" at the very start was no markup, so look past it.
    const qsizetype lt = FBuffer.indexOf('<', p == from ? p + (FBuffer[p] == '<') : p);
    if (lt < 0) {
      p = n;
      break;
    }
    if (StartsMarkup(lt)) {
      p = lt;
      break;
    }
    p = lt + 1;
  }
  CurStart = from;
  CurFinal = FPos = p;
  CurPartType = TXmlPartType::ptContent;
  QString text = DecodeEntities(Decode(from, p));
  if (Normalize) {
    // Entities are resolved before this test, so a text of "&#160;" alone is skipped too.
    if (IsAllSpace(text))
      return false;
    text = text.simplified();
  }
  CurContent = text;
  return true;
}
