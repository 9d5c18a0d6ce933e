/*
 * Turns JSON text into a tree of values, writes a tree back as compact text and flattens a tree
 * into a run of tokens. ParseJsonValue sends the text through a recursive reader with one shared
 * cursor; a failure at any depth travels up as a null pointer, so no partial tree comes out. The
 * document keeps text and tree side by side: a new, non-empty text rebuilds the tree, and a new
 * tree rewrites the text. The token walk reads only the tree, so one must be in place before
 * tokens are fired or collected.
 */
#include "core/jsondocument.h"

#include "core/helpers.h"

#include <cmath>

// ---- Value tree ----------------------------------------------------------

std::unique_ptr<TJSONValue> TJSONValue::MakeNumber(double v)
{
  std::unique_ptr<TJSONValue> p(new TJSONValue(Kind::Number));
  p->FNumber = v;
  return p;
}

std::unique_ptr<TJSONValue> TJSONValue::MakeString(const QString &s)
{
  std::unique_ptr<TJSONValue> p(new TJSONValue(Kind::String));
  p->FString = s;
  return p;
}

std::unique_ptr<TJSONValue> TJSONValue::MakeBool(bool b)
{
  return std::unique_ptr<TJSONValue>(new TJSONValue(b ? Kind::True : Kind::False));
}

std::unique_ptr<TJSONValue> TJSONValue::MakeNull()
{
  return std::unique_ptr<TJSONValue>(new TJSONValue(Kind::Null));
}

std::unique_ptr<TJSONValue> TJSONValue::MakeArray()
{
  return std::unique_ptr<TJSONValue>(new TJSONValue(Kind::Array));
}

std::unique_ptr<TJSONValue> TJSONValue::MakeObject()
{
  return std::unique_ptr<TJSONValue>(new TJSONValue(Kind::Object));
}

// A scalar counts as 0, so a loop over the children simply does not run for it.
int TJSONValue::Count() const
{
  return FKind == Kind::Array ? int(FItems.size()) : FKind == Kind::Object ? int(FPairs.size()) : 0;
}

// Scans in insertion order and compares names case-sensitively: in {"a":1,"a":2} the name a finds
// 1. The result still belongs to this value.
const TJSONValue *TJSONValue::Find(const QString &name) const
{
  for (const auto &p : FPairs)
    if (p.first == name)
      return p.second.get();
  return nullptr;
}

namespace {

void WriteString(QString &out, const QString &s)
{
  out += u'"';
  for (QChar c : s) {
    switch (c.unicode()) {
    case u'"':
      out += QStringLiteral("\\\"");
      break;
    case u'\\':
      out += QStringLiteral("\\\\");
      break;
    case u'\b':
      out += QStringLiteral("\\b");
      break;
    case u'\f':
      out += QStringLiteral("\\f");
      break;
    case u'\n':
      out += QStringLiteral("\\n");
      break;
    case u'\r':
      out += QStringLiteral("\\r");
      break;
    case u'\t':
      out += QStringLiteral("\\t");
      break;
    default:
      if (c.unicode() < 0x20)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
      else
        out += c;
    }
  }
  out += u'"';
}

} // namespace

// Children append to the same buffer as their parent, so the text grows in one string during the
// recursion.
void TJSONValue::Write(QString &out) const
{
  switch (FKind) {
  case Kind::Number:
    // JSON has no form for infinity or NaN, so these are written as null to keep the text
    // parsable. Finite numbers take the shortest digits that read back to the same double.
    out += std::isfinite(FNumber) ? QString::number(FNumber, 'g', QLocale::FloatingPointShortest)
                                  : QStringLiteral("null");
    break;
  case Kind::String:
    WriteString(out, FString);
    break;
  case Kind::True:
    out += QStringLiteral("true");
    break;
  case Kind::False:
    out += QStringLiteral("false");
    break;
  case Kind::Null:
    out += QStringLiteral("null");
    break;
  case Kind::Array:
    out += u'[';
    for (size_t i = 0; i < FItems.size(); ++i) {
      if (i)
        out += u',';
      FItems[i]->Write(out);
    }
    out += u']';
    break;
  case Kind::Object:
    out += u'{';
    for (size_t i = 0; i < FPairs.size(); ++i) {
      if (i)
        out += u',';
      WriteString(out, FPairs[i].first);
      out += u':';
      FPairs[i].second->Write(out);
    }
    out += u'}';
    break;
  }
}

QString TJSONValue::ToJSON() const
{
  QString out;
  Write(out);
  return out;
}

// Serialises the whole tree on each call, so the cost grows with the tree.
int64_t TJSONValue::EstimatedByteSize() const
{
  return ToJSON().toUtf8().size();
}

// ---- Strict reader ----------------------------------------------------------

namespace {

// P is the only cursor. Each token method starts with P on the token's first character and, on
// success, leaves it just behind the last one; blanks are skipped by the callers. S is a
// reference, so the text must outlive the reader.
class Reader
{
public:
  explicit Reader(const QString &text) : S(text), N(text.size()) {}

  std::unique_ptr<TJSONValue> Document()
  {
    if (P < N && S[P] == QChar(0xFEFF)) // a byte-order mark before the text
      ++P;
    SkipBlanks();
    auto v = Value(0);
    if (!v)
      return nullptr;
    SkipBlanks();
    // Anything left after the value refuses the whole text: for "1 2" the cursor stops at the 2
    // and the result is null.
    return P == N ? std::move(v) : nullptr;
  }

private:
  // Bounds the recursion, so that deeply nested input ends in null instead of using up the stack.
  static constexpr int MaxDepth = 512;

  void SkipBlanks()
  {
    while (P < N) {
      char16_t c = S[P].unicode();
      if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
        break;
      ++P;
    }
  }

  // Puts the cursor back on a mismatch. What follows the word is not looked at here: in "truex"
  // the word matches and the caller then refuses the x.
  bool Literal(const char *word)
  {
    qsizetype start = P;
    for (const char *w = word; *w; ++w, ++P)
      if (P >= N || S[P] != QLatin1Char(*w)) {
        P = start;
        return false;
      }
    return true;
  }

  std::unique_ptr<TJSONValue> Value(int depth)
  {
    if (P >= N)
      return nullptr;
    char16_t c = S[P].unicode();
    switch (c) {
    case u'{':
      // The root is read at depth 0 and each container passes on one more, so the 512th nested
      // bracket is still accepted (511 < 512) and the 513th is not.
      return depth < MaxDepth ? Object(depth + 1) : nullptr;
    case u'[':
      return depth < MaxDepth ? Array(depth + 1) : nullptr;
    case u'"': {
      QString s;
      if (!String(s))
        return nullptr;
      return TJSONValue::MakeString(s);
    }
    case u't':
      return Literal("true") ? TJSONValue::MakeBool(true) : nullptr;
    case u'f':
      return Literal("false") ? TJSONValue::MakeBool(false) : nullptr;
    case u'n':
      return Literal("null") ? TJSONValue::MakeNull() : nullptr;
    // Any other character goes to Number, which refuses it unless it is a minus sign or a digit.
    default:
      return Number();
    }
  }

  std::unique_ptr<TJSONValue> Number()
  {
    qsizetype start = P;
    auto digit = [&] { return P < N && S[P] >= u'0' && S[P] <= u'9'; };
    if (P < N && S[P] == u'-')
      ++P;
    if (!digit())
      return nullptr;
    // A leading zero stands alone: "012" is read as 0, and the caller then fails on the 1.
    if (S[P] == u'0')
      ++P;
    else
      while (digit())
        ++P;
    if (P < N && S[P] == u'.') {
      ++P;
      if (!digit())
        return nullptr;
      while (digit())
        ++P;
    }
    if (P < N && (S[P] == u'e' || S[P] == u'E')) {
      ++P;
      if (P < N && (S[P] == u'+' || S[P] == u'-'))
        ++P;
      if (!digit())
        return nullptr;
      while (digit())
        ++P;
    }
    bool ok = false;
    double v = QStringView(S).mid(start, P - start).toDouble(&ok);
    // A number too large for a double, such as 1e999, refuses the text.
    if (!ok || !std::isfinite(v))
      return nullptr;
    return TJSONValue::MakeNumber(v);
  }

  // Each digit shifts the value by four bits: 00e9 runs through 0, 0, 0xE to 0xE9. The cursor
  // moves only once all four digits are good.
  bool Hex4(char16_t &out)
  {
    if (N - P < 4)
      return false;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char16_t c = S[P + i].unicode();
      v <<= 4;
      if (c >= u'0' && c <= u'9')
        v |= c - u'0';
      else if (c >= u'a' && c <= u'f')
        v |= c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        v |= c - u'A' + 10;
      else
        return false;
    }
    P += 4;
    out = char16_t(v);
    return true;
  }

  // Appends the decoded characters to out. Reaching the end of the text without a closing quote is
  // a failure.
  bool String(QString &out)
  {
    ++P; // opening quote
    while (P < N) {
      char16_t c = S[P++].unicode();
      if (c == u'"')
        return true;
      // Control characters may appear in a string only in escaped form, so a raw line break is
      // refused.
      if (c < 0x20)
        return false;
      if (c != u'\\') {
        out += QChar(c);
        continue;
      }
      if (P >= N)
        return false;
      char16_t e = S[P++].unicode();
      switch (e) {
      case u'"':
        out += u'"';
        break;
      case u'\\':
        out += u'\\';
        break;
      case u'/':
        out += u'/';
        break;
      case u'b':
        out += u'\b';
        break;
      case u'f':
        out += u'\f';
        break;
      case u'n':
        out += u'\n';
        break;
      case u'r':
        out += u'\r';
        break;
      case u't':
        out += u'\t';
        break;
      case u'u': {
        char16_t u;
        if (!Hex4(u))
          return false;
        out += QChar(u); // code units as written, surrogate pairs included
        break;
      }
      default:
        return false;
      }
    }
    return false;
  }

  std::unique_ptr<TJSONValue> Array(int depth)
  {
    ++P;
    auto arr = TJSONValue::MakeArray();
    SkipBlanks();
    // The empty array needs its own exit, since the loop below demands a value first. For the same
    // reason "[1,]" fails: after the comma, Value meets the bracket.
    if (P < N && S[P] == u']') {
      ++P;
      return arr;
    }
    for (;;) {
      SkipBlanks();
      auto v = Value(depth);
      if (!v)
        return nullptr;
      arr->Append(std::move(v));
      SkipBlanks();
      if (P >= N)
        return nullptr;
      if (S[P] == u',') {
        ++P;
        continue;
      }
      if (S[P] == u']') {
        ++P;
        return arr;
      }
      return nullptr;
    }
  }

  std::unique_ptr<TJSONValue> Object(int depth)
  {
    ++P;
    auto obj = TJSONValue::MakeObject();
    SkipBlanks();
    if (P < N && S[P] == u'}') {
      ++P;
      return obj;
    }
    for (;;) {
      SkipBlanks();
      // Also reached after a comma, so a trailing comma as in {"a":1,} is refused here.
      if (P >= N || S[P] != u'"')
        return nullptr;
      QString name;
      if (!String(name))
        return nullptr;
      SkipBlanks();
      if (P >= N || S[P] != u':')
        return nullptr;
      ++P;
      SkipBlanks();
      auto v = Value(depth);
      if (!v)
        return nullptr;
      obj->AddPair(name, std::move(v));
      SkipBlanks();
      if (P >= N)
        return nullptr;
      if (S[P] == u',') {
        ++P;
        continue;
      }
      if (S[P] == u'}') {
        ++P;
        return obj;
      }
      return nullptr;
    }
  }

  const QString &S;
  qsizetype N;
  qsizetype P = 0;
};

// Wider than the reader's SkipBlanks: vertical tab, no-break space and the Unicode separators
// count too. It serves StripNonJson only.
bool IsJsonBlank(char32_t c)
{
  switch (c) {
  case 0x09:
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x20:
  case 0x85:
  case 0xA0:
    return true;
  default:
    break;
  }
  QChar::Category cat = QChar::category(c);
  return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
         cat == QChar::Separator_Paragraph;
}

} // namespace

std::unique_ptr<TJSONValue> ParseJsonValue(const QString &text)
{
  return Reader(text).Document();
}

// ---- Document ------------------------------------------------------------------

TJSONDocument::TJSONDocument(QObject *owner) : QObject(owner)
{
}
TJSONDocument::~TJSONDocument() = default;

void TJSONDocument::SetJsonText(const QString &text)
{
  if (text == FJsonText)
    return;
  // Frees the old tree, so pointers obtained earlier from RootValue or its children must not be
  // used any more.
  FRoot.reset();
  FJsonText = text;
  if (!FJsonText.isEmpty())
    ProcessJsonText();
}

void TJSONDocument::SetRootValue(std::unique_ptr<TJSONValue> value)
{
  // The caller's pointer and FRoot would both own the same tree; letting go of one prevents a
  // double delete.
  if (value && value.get() == FRoot.get()) {
    (void)value.release(); // already ours
    return;
  }
  FRoot = std::move(value);
  if (FRoot)
    FJsonText = FRoot->ToJSON();
  DoChange();
}

bool TJSONDocument::ProcessJsonText()
{
  FRoot.reset();
  // The text is read as it is: blanks are only allowed between tokens, so
  // "[1 2]" or "tr ue" are no JSON.
  FRoot = ParseJsonValue(FJsonText);
  // The handler runs before the result is taken, so a tree it replaces or drops shows in the
  // return value.
  DoChange();
  return IsActive();
}

void TJSONDocument::DoChange()
{
  if (OnChange)
    OnChange();
}

// Filters without checking the syntax: { "a b" : 1 } becomes {"a b":1}, but "tr ue" also becomes
// "true".
QString TJSONDocument::StripNonJson(const QString &text)
{
  QString out;
  out.reserve(text.size());
  bool inString = false;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    QChar c = text[i];
    if (inString) {
      out += c;
      // The character after a backslash is copied along with it, so an escaped quote does not end
      // the literal.
      if (c == u'\\' && i + 1 < n)
        out += text[++i];
      else if (c == u'"')
        inString = false;
      continue;
    }
    if (c == u'"') {
      inString = true;
      out += c;
      continue;
    }
    if (!IsJsonBlank(c.unicode()))
      out += c;
  }
  return out;
}

// Does not check that the removed characters are quotes, and leaves escapes alone. It undoes the
// quoting that DoProcess puts around pair names.
QString TJSONDocument::UnQuote(const QString &text)
{
  return text.size() < 2 ? QString() : text.mid(1, text.size() - 2);
}

// A null pointer is not simple, while a JSON null value is.
bool TJSONDocument::IsSimpleJsonValue(const TJSONValue *value)
{
  if (!value)
    return false;
  auto k = value->GetKind();
  return k != TJSONValue::Kind::Array && k != TJSONValue::Kind::Object;
}

// ---- Tokens --------------------------------------------------------------------

int TJSONTokenList::Add(TJSONTokenKind kind, const QString &content)
{
  FItems.push_back({kind, content});
  return int(FItems.size()) - 1;
}

const TJSONTokenWrapper &TJSONTokenList::At(int index) const
{
  // Checked before the cast, which would turn a negative index into a huge one.
  if (index < 0 || index >= Count())
    throw EListError(QStringLiteral("Indeks listy poza zakresem (%1)").arg(index));
  return FItems[size_t(index)];
}

// Walks depth first, with a start and an end token around each container and pair. {"a":[1]} gives
// jsObjectStart, jsPairStart, jsArrayStart, jsNumber, jsArrayEnd, jsPairEnd, jsObjectEnd.
void TJSONParser::DoProcess(const TJSONValue *val, const TJSONTokenProc &proc)
{
  if (!val)
    return;
  using K = TJSONValue::Kind;
  switch (val->GetKind()) {
  case K::Number:
    proc(TJSONTokenKind::jsNumber, FloatToStrGeneral(val->AsNumber()));
    return;
  case K::String:
    proc(TJSONTokenKind::jsString, val->AsString());
    return;
  case K::True:
    proc(TJSONTokenKind::jsTrue, QStringLiteral("true"));
    return;
  case K::False:
    proc(TJSONTokenKind::jsFalse, QStringLiteral("false"));
    return;
  case K::Null:
    proc(TJSONTokenKind::jsNull, QStringLiteral("null"));
    return;
  case K::Array:
    proc(TJSONTokenKind::jsArrayStart, QString());
    for (int i = 0; i < val->Count(); ++i)
      DoProcess(val->Item(i), proc);
    proc(TJSONTokenKind::jsArrayEnd, QString());
    return;
  case K::Object:
    proc(TJSONTokenKind::jsObjectStart, QString());
    for (int i = 0; i < val->Count(); ++i) {
      // The name is quoted but not escaped, so a quote inside it appears as it is.
      proc(TJSONTokenKind::jsPairStart, u'"' + val->PairName(i) + u'"');
      DoProcess(val->PairValue(i), proc);
      proc(TJSONTokenKind::jsPairEnd, QString());
    }
    proc(TJSONTokenKind::jsObjectEnd, QString());
    return;
  }
  // Each case above returns, so only a kind without a case gets here.
  throw EUnknownJsonValueDescendant();
}

void TJSONParser::FireTokenEvents()
{
  if (!RootValue())
    return;
  // Works on a copy, so a handler may reassign OnToken during the walk. The empty lambda stands in
  // because calling an empty std::function throws.
  TJSONTokenProc proc = OnToken ? OnToken : TJSONTokenProc([](TJSONTokenKind, const QString &) {});
  DoProcess(RootValue(), proc);
}

// A second call adds the tokens again behind the first ones; clear TokenList beforehand for a
// fresh list.
void TJSONParser::BuildTokenList()
{
  DoProcess(RootValue(), [this](TJSONTokenKind k, const QString &c) { FTokenList.Add(k, c); });
}
