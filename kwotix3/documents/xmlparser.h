#pragma once

#include "documents/documenterror.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A small pull parser for document bodies and other XML input. It is
// tolerant where stored files need it: an end tag is reported with whatever
// name it carries and never checked against its start tag, a lone "<" that
// starts no markup is taken as text, unknown entities stay as written and
// attribute values need not be quoted. It fails only when the text ends in the
// middle of markup (a truncated file).
//
// The input is UTF-8; names, texts and attribute values are handed out
// decoded, with the predefined and numeric character references resolved.
// Positions are byte offsets into the input, so a reader can note where a
// part began and scan the text again from there (JumpTo).

enum class TXmlPartType {
  ptNone,
  ptXmlProlog, // <?xml ... ?>
  ptComment,   // <!-- ... -->
  ptPI,        // <?target ... ?>
  ptDtdc,      // <!DOCTYPE ...> and other <!...> declarations
  ptStartTag,  // <name ...>
  ptEmptyTag,  // <name .../>
  ptEndTag,    // </name>
  ptContent,   // text between tags
  ptCData      // <![CDATA[ ... ]]>
};

struct TXmlAttr
{
  QString Name;
  QString Value;
};

class TXmlAttrList : public QList<TXmlAttr>
{
public:
  // The value of the first attribute of that name (exact case); empty when
  // there is none.
  QString Value(const QString &name) const;
  bool Has(const QString &name) const;
};

// The text ended inside a tag, comment, CDATA section or declaration.
class EXmlParseError : public EDocumentError
{
public:
  using EDocumentError::EDocumentError;
};

class TXmlParser
{
public:
  TXmlParser() = default;

  // Takes the input and positions the parser at its start.
  void LoadFromBuffer(const QByteArray &utf8);
  void LoadFromText(const QString &text);
  const QByteArray &Buffer() const { return FBuffer; }

  // When set (the default), text parts that hold only whitespace are skipped
  // and other text parts are trimmed with inner runs of whitespace made one
  // blank. When off, texts are handed out exactly as they stand.
  bool Normalize = true;

  void StartScan() { JumpTo(0); }
  // Reads the next part into the Cur* fields; false at the end of the input.
  // Throws EXmlParseError for a part the input ends in the middle of.
  bool Scan();
  // The next Scan starts at this byte offset (clamped to the input).
  void JumpTo(qsizetype pos);
  // The byte offset where the next Scan starts.
  qsizetype Position() const { return FPos; }

  TXmlPartType CurPartType = TXmlPartType::ptNone;
  QString CurName;        // tag name, PI target
  QString CurContent;     // text, CDATA, comment or PI content, decoded
  TXmlAttrList CurAttr;   // attributes of a start or empty tag, prolog
  qsizetype CurStart = 0; // byte offset of the part's first character
  qsizetype CurFinal = 0; // byte offset just after the part

  // Up to `chars` characters of the input from a byte offset, for messages.
  QString Snippet(qsizetype from, int chars) const;

  // Resolves &amp; &lt; &gt; &quot; &apos; and &#N; / &#xH; in a text;
  // anything else after "&" is left as it stands.
  static QString DecodeEntities(const QString &text);

private:
  void ScanTag(qsizetype lt);
  void ScanEndTag(qsizetype lt);
  void ScanUntil(qsizetype lt, qsizetype bodyStart, const char *terminator, TXmlPartType type);
  void ScanDeclaration(qsizetype lt);
  void ScanPI(qsizetype lt);
  bool ScanContent(qsizetype from);
  void ParseAttributes(qsizetype &p, qsizetype end, TXmlAttrList &into);
  qsizetype ReadName(qsizetype p) const;
  bool StartsMarkup(qsizetype lt) const;
  [[noreturn]] void Truncated(qsizetype partStart);
  QString Decode(qsizetype from, qsizetype to) const;

  QByteArray FBuffer;
  qsizetype FPos = 0;
};
