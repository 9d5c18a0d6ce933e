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

} // namespace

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
  auto text = kwfile::ReadRegularFile(path);
  if (!text) {
    std::error_code ec;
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
    std::string key = eq == std::string::npos ? std::string() : Trim(t.substr(0, eq));
    if (!ValidKey(key)) {
      if (firstBad == 0)
        firstBad = lineNo;
      continue;
    }
    std::string value = Trim(t.substr(eq + 1));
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
    values[Upper(key)] = value;
    lines[Upper(key)] = lineNo;
  }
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
  if (!IsSet(key) && !FDefaults.count(Upper(key)))
    return fallback;
  const std::string text = GetString(key);
  if (auto v = ParseTruth(text))
    return *v;
  if (!FWarned[Upper(key)]) {
    FWarned[Upper(key)] = true;
    const std::string line = "WARNING: ignoring " + Upper(key) + "=" + text + " (" + Where(key) +
                             "): true or false expected; using " + (fallback ? "true" : "false") +
                             "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return fallback;
}

void ConfigEnv::Set(const std::string &key, const std::string &value)
{
  FValues[Upper(key)] = value;
  FLines.erase(Upper(key));
}

std::string ConfigEnv::Where(const std::string &key) const
{
  if (auto it = FLines.find(Upper(key)); it != FLines.end())
    return FPath.string() + " line " + std::to_string(it->second);
  return FPath.string();
}

} // namespace govlink
