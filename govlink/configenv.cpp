/*
 * Reads and writes a KEY=value settings file and answers lookups in it. Keys are put in upper case
 * both when stored and when looked up, so case does not matter. Values read or set live in FValues
 * and win over those in FDefaults, while FLines remembers the line a value came from for use in
 * messages. Defaults survive a Read, which empties the other two maps first.
 */
#include "configenv.h"

#include "common/atomicfile.h"
#include "common/readfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace govlink {

namespace {

std::string Upper(std::string s)
{
  for (char &c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The \r is trimmed so that lines ending in CRLF read like the rest; getline has already taken the
// \n.
std::string Trim(const std::string &s)
{
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos)
    return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool ValidKey(const std::string &k)
{
  if (k.empty())
    return false;
  return std::all_of(k.begin(), k.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  });
}

// The length of the UTF-8 sequence at s[i] and its code point; 0 when the
// bytes there are not one.
std::size_t Utf8At(const std::string &s, std::size_t i, char32_t &cp)
{
  const auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = u(i);
  // The leading bits give the length. For the bytes C5 82, C5 >> 5 is 6, so n is 2 and the low
  // bits leave 5; the second byte adds 2, and (5 << 6) | 2 is 0x142. A byte that starts no
  // sequence, or a sequence cut off by the end of the string, gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size())
    return 0;
  cp = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    if ((u(i + k) & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (u(i + k) & 0x3F);
  }
  // The smallest code point that needs n bytes; index 0 is not used. C0 80 decodes to 0, below
  // 0x80, and is refused as overlong. Surrogates and values above 0x10FFFF are refused too.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

// Characters that move or hide the text around them on a terminal.
bool Invisible(char32_t cp)
{
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || cp == 0x061C ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
         (cp >= 0xE0000 && cp <= 0xE007F);
}

} // namespace

std::string ShownValue(const std::string &value)
{
  constexpr std::size_t kShown = 64;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0, shown = 0;
  // The limit counts characters, not bytes: 70 plain letters show 64 of them and then "... (70
  // bytes)".
  for (; i < value.size() && shown < kShown; ++shown) {
    char32_t cp = 0;
    std::size_t n = Utf8At(value, i, cp);
    if (n != 0 && !Invisible(cp)) {
      out.append(value, i, n);
      i += n;
      continue;
    }
    // n is 0 for a broken sequence: one byte is escaped and decoding resumes at the next. A valid
    // but invisible character has all its bytes escaped, so U+200B becomes \xE2\x80\x8B.
    for (std::size_t k = 0; k < std::max<std::size_t>(n, 1); ++k, ++i) {
      const auto b = static_cast<unsigned char>(value[i]);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  if (i < value.size())
    out += "... (" + std::to_string(value.size()) + " bytes)";
  return out;
}

std::optional<bool> ParseTruth(const std::string &t)
{
  if (t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True")
    return true;
  if (t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False")
    return false;
  return std::nullopt;
}

void ConfigEnv::SetDefault(const std::string &key, const std::string &value)
{
  FDefaults[Upper(key)] = value;
}

std::expected<void, ConfigEnv::ReadError> ConfigEnv::Read(const std::filesystem::path &path)
{
  FValues.clear();
  FLines.clear();
  FPath = path;
  auto text = kwfile::ReadRegularFile(path, kwfile::KConfigFileBound, true);
  if (!text) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as Unreadable,
    // not Missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      return std::unexpected(
          ReadError{ReadFailure::Missing, "open " + path.string() + ": no such file or directory"});
    return std::unexpected(ReadError{ReadFailure::Unreadable, text.error()});
  }
  std::map<std::string, std::string> values;
  std::map<std::string, int> lines;
  std::istringstream in(*text);
  std::string line;
  int lineNo = 0, firstBad = 0;
  const char *badWhy = "is not of the form KEY=value";
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#')
      continue;
    size_t eq = t.find('=');
    // A line without '=' gets an empty key, which ValidKey refuses, so substr(eq + 1) below is not
    // reached with npos.
    std::string key = eq == std::string::npos ? std::string() : Trim(t.substr(0, eq));
    if (!ValidKey(key)) {
      if (firstBad == 0)
        firstBad = lineNo;
      continue;
    }
    std::string value = Trim(t.substr(eq + 1));
    // One matching pair of quotes comes off, keeping the blanks inside it; the length test leaves
    // a lone quote alone.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // A NUL or another control byte would reach the screen and the result
    // file as it stands.
    if (std::any_of(value.begin(), value.end(),
                    [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; })) {
      if (firstBad == 0) {
        firstBad = lineNo;
        badWhy = "holds a control character";
      }
      continue;
    }
    // A key that appears twice keeps its last value and the line of that value.
    values[Upper(key)] = value;
    lines[Upper(key)] = lineNo;
  }
  // Good lines are stored even when others were bad: Malformed names the first bad line, yet the
  // remaining settings can be used.
  FValues = std::move(values);
  FLines = std::move(lines);
  if (firstBad != 0)
    return std::unexpected(
        ReadError{ReadFailure::Malformed,
                  path.string() + ": line " + std::to_string(firstBad) + " " + badWhy});
  return {};
}

std::map<std::string, std::string> ConfigEnv::AllSettings() const
{
  std::map<std::string, std::string> all = FDefaults;
  for (const auto &[k, v] : FValues)
    all[k] = v;
  return all;
}

std::expected<void, std::string> ConfigEnv::Write(const std::filesystem::path &path) const
{
  // The file may hold the login PIN: owner only.
  std::string text;
  // Defaults are written along with the rest, so after a later Read of this file they count as
  // set.
  for (const auto &[k, v] : AllSettings())
    text += k + "=" + v + "\n";
  if (auto r = kwfile::WriteAtomically(path, text, 0600); !r)
    return std::unexpected(r.error().Text());
  return {};
}

bool ConfigEnv::IsSet(const std::string &key) const
{
  return FValues.count(Upper(key)) != 0;
}

std::string ConfigEnv::GetString(const std::string &key) const
{
  std::string k = Upper(key);
  if (auto it = FValues.find(k); it != FValues.end())
    return it->second;
  if (auto it = FDefaults.find(k); it != FDefaults.end())
    return it->second;
  return {};
}

bool ConfigEnv::GetBool(const std::string &key, bool fallback) const
{
  // GetString gives "" for an unknown key; this test returns the fallback before that could be
  // taken for a bad value and warned about.
  if (!IsSet(key) && !FDefaults.count(Upper(key)))
    return fallback;
  const std::string text = GetString(key);
  if (auto v = ParseTruth(text))
    return *v;
  if (!FWarned[Upper(key)]) {
    FWarned[Upper(key)] = true;
    const std::string line = "WARNING: ignoring " + Upper(key) + "=" + ShownValue(text) + " (" +
                             Where(key) + "): true or false expected; using " +
                             (fallback ? "true" : "false") + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return fallback;
}

void ConfigEnv::Set(const std::string &key, const std::string &value)
{
  FValues[Upper(key)] = value;
  // The new value did not come from a line of the file, so Where must then name the path alone.
  FLines.erase(Upper(key));
}

std::string ConfigEnv::Where(const std::string &key) const
{
  if (auto it = FLines.find(Upper(key)); it != FLines.end())
    return FPath.string() + " line " + std::to_string(it->second);
  return FPath.string();
}

} // namespace govlink
