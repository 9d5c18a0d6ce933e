#include "configenv.h"

#include "common/atomicfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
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

bool ParseTruth(const std::string &t)
{
  return t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True";
}

void ConfigEnv::SetDefault(const std::string &key, const std::string &value)
{
  FDefaults[Upper(key)] = value;
}

std::expected<void, ConfigEnv::ReadError> ConfigEnv::Read(const std::filesystem::path &path)
{
  FValues.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    int err = errno;
    if (err == ENOENT)
      return std::unexpected(
          ReadError{ReadFailure::Missing, "open " + path.string() + ": no such file or directory"});
    return std::unexpected(
        ReadError{ReadFailure::Unreadable, "open " + path.string() + ": " + std::strerror(err)});
  }
  std::map<std::string, std::string> values;
  std::string line;
  int lineNo = 0, firstBad = 0;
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
    values[Upper(key)] = value;
  }
  if (in.bad())
    return std::unexpected(ReadError{ReadFailure::Unreadable, "read " + path.string() + " failed"});
  FValues = std::move(values);
  if (firstBad != 0)
    return std::unexpected(ReadError{ReadFailure::Malformed, path.string() + ": line " +
                                                                 std::to_string(firstBad) +
                                                                 " is not of the form KEY=value"});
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

bool ConfigEnv::GetBool(const std::string &key) const
{
  return ParseTruth(GetString(key));
}

void ConfigEnv::Set(const std::string &key, const std::string &value)
{
  FValues[Upper(key)] = value;
}

} // namespace govlink
