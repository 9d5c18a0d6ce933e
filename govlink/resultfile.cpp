#include "resultfile.h"

#include "app.h"
#include "datafolder.h"

#include "common/atomicfile.h"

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
  auto text = output.Encode();
  if (!text)
    return ksef2api::Fail(text.error());
  // Written beside and renamed, so the reader never sees half a record. A
  // file that cannot be made (a folder in its place, no right to replace) is
  // reported like one that cannot be created.
  if (auto r = kwfile::WriteAtomically(path, *text, 0644); !r) {
    PrintLine("ERROR: Can't create output JSON file: open " + path.string() + ": " +
              r.error().Reason());
    return {};
  }
  PrintLine("Output saved to " + path.string());
  return {};
}

} // namespace govlink
