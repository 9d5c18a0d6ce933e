/*
 * Turns the JSON answer of the version check into fields by following the parser's tokens.
 * ParseWebCommAnswer resets the position, parses the body and feeds each token to JsonParserToken,
 * which tracks the current place in path and stores a value only where that place is a known one.
 * BeginParsing must come first, since a path left from an earlier answer would shift every match.
 */
#include "shell/webcommdata.h"

#include "shell/applog.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QString KSource = QStringLiteral("tmrWebsiteCommTimer");

bool At(const QStringList &path, const char *a, const char *b)
{
  return path.size() == 2 && path[0] == QLatin1String(a) && path[1] == QLatin1String(b);
}

bool AtVersion(const QStringList &path, const char *name)
{
  return path.size() == 3 && path[0] == QLatin1String("kwotix3") &&
         path[1] == QLatin1String("version") && path[2] == QLatin1String(name);
}

} // namespace

void TWebCommData::BeginParsing()
{
  path.clear();
  arrays.clear();
  Parsed = false;
}

bool TWebCommData::IsSafeVersionText(const QString &text)
{
  // \A and \z bind the whole text; "$" would also accept a trailing line break.
  static const QRegularExpression rx(QStringLiteral("\\A[0-9A-Za-z._-]{1,64}\\z"));
  return rx.match(text).hasMatch();
}

bool TWebCommData::IsHttpsUrl(const QString &url)
{
  // Strict mode refuses a malformed address instead of repairing it.
  const QUrl u(url, QUrl::StrictMode);
  return u.isValid() && u.scheme() == QLatin1String("https") && !u.host().isEmpty();
}

void TWebCommData::Ignored(const QString &text) const
{
  if (OnIgnored)
    OnIgnored(text);
  else
    LogInfo(KSource, text);
}

void TWebCommData::JsonParserToken(TJSONTokenKind ATokenKind, const QString &AContent)
{
  switch (ATokenKind) {
  case TJSONTokenKind::jsObjectStart:
    // Each open object holds one path entry, "_" until a pair names it.
    // {"Kwotix3":{"Version":{"Major":3}}} reaches the number with the path kwotix3/version/major.
    path.append(QStringLiteral("_"));
    break;
  case TJSONTokenKind::jsPairStart:
    // Lower-casing here is what lets the exact comparisons in At and AtVersion ignore case.
    if (!path.isEmpty())
      path.last() = AContent.toLower();
    break;
  case TJSONTokenKind::jsPairEnd:
    if (!path.isEmpty())
      path.last() = QStringLiteral("_");
    break;
  case TJSONTokenKind::jsObjectEnd:
    if (!path.isEmpty())
      path.removeLast();
    // The path is empty again once the outermost object closes.
    if (path.isEmpty())
      Parsed = true;
    break;
  case TJSONTokenKind::jsArrayStart:
    arrays.append(QStringLiteral("0"));
    break;
  case TJSONTokenKind::jsArrayEnd:
    if (!arrays.isEmpty())
      arrays.removeLast();
    break;
  case TJSONTokenKind::jsNumber: {
    int32_t *field = AtVersion(path, "major")   ? &Kwotix3VerMajor
                     : AtVersion(path, "minor") ? &Kwotix3VerMinor
                     : AtVersion(path, "build") ? &Kwotix3VerBuild
                                                : nullptr;
    if (!field)
      break;
    bool ok = false;
    const int v = AContent.toInt(&ok);
    // A number such as 3.5 fails the conversion, so the field keeps its value.
    if (ok)
      *field = v;
    else
      Ignored(QStringLiteral("Pominięto wartość \"%1\" pola %2: to nie jest liczba całkowita.")
                  .arg(AContent, path.join(u'/')));
    break;
  }
  case TJSONTokenKind::jsString:
    if (AtVersion(path, "text")) {
      const QString t = AContent.trimmed();
      // An empty text is accepted and clears the value of an earlier answer; the checksum below
      // follows the same rule.
      if (t.isEmpty() || IsSafeVersionText(t))
        Kwotix3VerText = t;
      else
        Ignored(QStringLiteral("Pominięto numer wersji \"%1\": dozwolone są tylko litery, cyfry "
                               "oraz znaki . _ -")
                    .arg(AContent));
    } else if (AtVersion(path, "url")) {
      Kwotix3UpgradeUrl = AContent;
    } else if (AtVersion(path, "fileurl")) {
      Kwotix3FileUrl = AContent;
    } else if (AtVersion(path, "changelog")) {
      Kwotix3ChangeLog = AContent;
    } else if (AtVersion(path, "sha256")) {
      static const QRegularExpression hex(QStringLiteral("\\A[0-9A-Fa-f]{64}\\z"));
      const QString h = AContent.trimmed();
      if (h.isEmpty() || hex.match(h).hasMatch())
        Kwotix3FileSha256 = h.toLower();
      else
        Ignored(QStringLiteral("Pominięto sumę kontrolną \"%1\": oczekiwano 64 cyfr "
                               "szesnastkowych SHA-256.")
                    .arg(AContent));
    } else if (At(path, "mariadb", "install_url")) {
      MariaDBInstallUrl = AContent;
    }
    break;
  default:
    break;
  }
}

TWebCommData &WebCommData()
{
  static TWebCommData data;
  return data;
}

bool ParseWebCommAnswer(TWebCommData &Data, const QString &Body,
                        const std::function<void(const QString &line)> &Log)
{
  Data.BeginParsing();
  TJSONParser parser;
  parser.SetJsonText(Body);
  // On refusal the position is already reset and Parsed is false, but earlier field values remain.
  if (!parser.IsActive())
    return false;
  parser.OnToken = [&Data, &Log](TJSONTokenKind kind, const QString &content) {
    if (Log)
      Log(QStringLiteral("%1: %2").arg(int(kind)).arg(content));
    // Only pair names are unquoted here; the log line above shows the content as the parser gave
    // it.
    Data.JsonParserToken(kind, kind == TJSONTokenKind::jsPairStart ? TJSONDocument::UnQuote(content)
                                                                   : content);
  };
  parser.FireTokenEvents();
  // True means the body was parsed, not that it held a known field.
  return true;
}
