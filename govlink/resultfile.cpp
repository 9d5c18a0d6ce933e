#include "resultfile.h"

#include "app.h"
#include "datafolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace govlink {

void TJsonOutput::SetString(const std::string &key, const std::string &value)
{
  FData[key] = [value](ksef2api::JsonWriter &w) { w.String(value); };
}

void TJsonOutput::SetInt(const std::string &key, std::int64_t value)
{
  FData[key] = [value](ksef2api::JsonWriter &w) { w.Int(value); };
}

void TJsonOutput::SetBool(const std::string &key, bool value)
{
  FData[key] = [value](ksef2api::JsonWriter &w) { w.Bool(value); };
}

void TJsonOutput::SetNull(const std::string &key)
{
  FData[key] = [](ksef2api::JsonWriter &w) { w.Null(); };
}

ksef2api::Result<std::string> TJsonOutput::Encode() const
{
  ksef2api::JsonWriter w("", "  ");
  w.BeginObject();
  w.Key("status");
  w.String(Status);
  w.Key("error");
  w.String(Error);
  w.Key("command");
  w.String(Command);
  w.Key("Data");
  w.BeginObject();
  for (const auto &[key, write] : FData) {
    w.Key(key);
    write(w);
  }
  w.EndObject();
  w.EndObject();
  return w.Finish();
}

ksef2api::Status saveOutputJson(const TJsonOutput &output,
                                const std::filesystem::path &appConfigPath)
{
  if (auto r = ensureDir(appConfigPath); !r) {
    PrintLine("ERROR: Can't create output JSON file: " + r.error());
    return {};
  }
  std::filesystem::path path = appConfigPath / kOutputJsonName;
  // Written beside and renamed, so the reader never sees half a record.
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    PrintLine("ERROR: Can't create output JSON file: open " + path.string() + ": " +
              std::strerror(errno));
    return {};
  }
  auto text = output.Encode();
  if (!text) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return ksef2api::Fail(text.error());
  }
  const std::string &t = *text;
  size_t off = 0;
  while (off < t.size()) {
    ssize_t n = ::write(fd, t.data() + off, t.size() - off);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return ksef2api::Fail(ksef2api::Errorf("write {}: {}", path.string(), err));
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return ksef2api::Fail(ksef2api::Errorf("write {}: {}", path.string(), err));
  }
  // The file's place is taken (a folder, no right to replace): as if it
  // could not be created.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    PrintLine("ERROR: Can't create output JSON file: open " + path.string() + ": " +
              std::strerror(errno));
    ::unlink(tmp.c_str());
    return {};
  }
  PrintLine("Output saved to " + path.string());
  return {};
}

} // namespace govlink
