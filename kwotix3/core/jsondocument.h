#pragma once

#include "core/exception.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A JSON text from a web service as a value tree whose objects keep their
// pairs in the order of the text, and a walk of that tree as a flat sequence
// of tokens for consumers that track their position themselves.

class EJSONDocument : public Exception
{
public:
  using Exception::Exception;
};

class EUnknownJsonValueDescendant : public EJSONDocument
{
public:
  EUnknownJsonValueDescendant() : EJSONDocument(QStringLiteral("Unknown TJSONValue descendant")) {}
};

// One value of the tree; arrays and objects own their children.
class TJSONValue
{
public:
  enum class Kind : uint8_t { Number, String, True, False, Null, Array, Object };

  static std::unique_ptr<TJSONValue> MakeNumber(double v);
  static std::unique_ptr<TJSONValue> MakeString(const QString &s);
  static std::unique_ptr<TJSONValue> MakeBool(bool b);
  static std::unique_ptr<TJSONValue> MakeNull();
  static std::unique_ptr<TJSONValue> MakeArray();
  static std::unique_ptr<TJSONValue> MakeObject();

  Kind GetKind() const { return FKind; }
  double AsNumber() const { return FNumber; }
  const QString &AsString() const { return FString; }

  // Arrays: elements; objects: pairs (in order, duplicates kept).
  int Count() const;
  const TJSONValue *Item(int i) const { return FItems.at(size_t(i)).get(); }
  const QString &PairName(int i) const { return FPairs.at(size_t(i)).first; }
  const TJSONValue *PairValue(int i) const { return FPairs.at(size_t(i)).second.get(); }
  // The first pair of that name, or nullptr.
  const TJSONValue *Find(const QString &name) const;
  void Append(std::unique_ptr<TJSONValue> v) { FItems.push_back(std::move(v)); }
  void AddPair(const QString &name, std::unique_ptr<TJSONValue> v)
  {
    FPairs.emplace_back(name, std::move(v));
  }

  // Compact JSON text.
  QString ToJSON() const;
  // Bytes of the UTF-8 form of ToJSON.
  int64_t EstimatedByteSize() const;

private:
  explicit TJSONValue(Kind k) : FKind(k) {}
  void Write(QString &out) const;

  Kind FKind;
  double FNumber = 0;
  QString FString;
  std::vector<std::unique_ptr<TJSONValue>> FItems;
  std::vector<std::pair<QString, std::unique_ptr<TJSONValue>>> FPairs;
};

// Strict RFC 8259 reading of one whole value (white space only between
// tokens, nothing after the value, nesting at most 512 deep); nullptr for
// anything else.
std::unique_ptr<TJSONValue> ParseJsonValue(const QString &text);

class TJSONDocument : public QObject
{
public:
  explicit TJSONDocument(QObject *owner = nullptr);
  ~TJSONDocument() override;

  const QString &JsonText() const { return FJsonText; }
  // Same text: nothing. Otherwise the tree goes, the text is kept and, when
  // not empty, parsed (ProcessJsonText).
  void SetJsonText(const QString &text);

  const TJSONValue *RootValue() const { return FRoot.get(); }
  // Takes ownership; with a value JsonText becomes its JSON form, with none
  // the text stays. OnChange follows in both cases.
  void SetRootValue(std::unique_ptr<TJSONValue> value);

  // Parses JsonText into a new tree (no tree for bad JSON), raises OnChange
  // either way and returns IsActive.
  bool ProcessJsonText();
  bool IsActive() const { return FRoot != nullptr; }
  int64_t EstimatedByteSize() const { return FRoot ? FRoot->EstimatedByteSize() : 0; }

  // The text without white space outside string literals.
  static QString StripNonJson(const QString &text);
  // Without the first and the last character; empty below 2 characters.
  static QString UnQuote(const QString &text);
  static bool IsSimpleJsonValue(const TJSONValue *value);

  std::function<void()> OnChange;

protected:
  virtual void DoChange();

private:
  QString FJsonText;
  std::unique_ptr<TJSONValue> FRoot;
};

enum class TJSONTokenKind : uint8_t {
  jsNumber,
  jsString,
  jsTrue,
  jsFalse,
  jsNull,
  jsObjectStart,
  jsObjectEnd,
  jsArrayStart,
  jsArrayEnd,
  jsPairStart,
  jsPairEnd
};

using TJSONTokenProc = std::function<void(TJSONTokenKind, const QString &)>;
using TJSONTokenEvent = TJSONTokenProc;

struct TJSONTokenWrapper
{
  TJSONTokenKind Kind;
  QString Content;
};

class TJSONTokenList
{
public:
  int Add(TJSONTokenKind kind, const QString &content);
  int Count() const { return int(FItems.size()); }
  // EListError for an index outside 0 ... Count - 1.
  TJSONTokenKind GetItemKind(int index) const { return At(index).Kind; }
  const QString &GetItemContent(int index) const { return At(index).Content; }
  void Clear() { FItems.clear(); }

private:
  const TJSONTokenWrapper &At(int index) const;
  std::vector<TJSONTokenWrapper> FItems;
};

class TJSONParser : public TJSONDocument
{
public:
  explicit TJSONParser(QObject *owner = nullptr) : TJSONDocument(owner) {}

  // Raises OnToken for every token of the tree (nothing without a tree); an
  // exception of the handler ends the walk and reaches the caller.
  void FireTokenEvents();
  // Appends every token to TokenList (not cleared first).
  void BuildTokenList();
  TJSONTokenList &TokenList() { return FTokenList; }

  // The walk of one value: numbers as FloatToStrGeneral with the current
  // decimal separator, strings decoded, pair names in double quotes.
  static void DoProcess(const TJSONValue *val, const TJSONTokenProc &aTokenProc);

  TJSONTokenEvent OnToken;

private:
  TJSONTokenList FTokenList;
};
