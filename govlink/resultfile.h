#pragma once

#include "internal/ksef2api/errors.h"
#include "internal/ksef2api/jsonenc.h"
#include "internal/ksef2api/records_json.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace govlink {

// The result record "output.json" that the desktop program reads after a run:
// "status", "error", "command" and "Data", in this order, always all four.
class TJsonOutput
{
public:
  // Writes one JSON value (a record, a list) into the result file.
  using ValueWriter = std::function<void(ksef2api::JsonWriter &)>;

  std::string Status;
  std::string Error;
  std::string Command;

  void SetString(const std::string &key, const std::string &value);
  void SetInt(const std::string &key, std::int64_t value);
  void SetBool(const std::string &key, bool value);
  void SetNull(const std::string &key);
  void SetValue(const std::string &key, ValueWriter write) { FData[key] = std::move(write); }
  // A service record (or a list of them) in its wire form, keys in the
  // record's order: anything ksef2api::EncodeValue writes.
  template <class T> void SetRecord(const std::string &key, T record)
  {
    FData[key] = [r = std::move(record)](ksef2api::JsonWriter &w) { EncodeValue(w, r); };
  }
  bool Has(const std::string &key) const { return FData.count(key) != 0; }

  // The file's text: two blanks per level, Data keys sorted by bytes, no line
  // feed at the end.
  ksef2api::Result<std::string> Encode() const;

private:
  std::map<std::string, ValueWriter> FData; // sorted by byte order
};

// Writes "output.json" into the data folder (atomically, 0666 before umask)
// and prints "Output saved to <path>". A file that cannot be created is
// reported with "ERROR: Can't create output JSON file: ..." and is no failure
// of the run; a failure to encode or write the file is returned.
ksef2api::Status saveOutputJson(const TJsonOutput &output,
                                const std::filesystem::path &appConfigPath);

} // namespace govlink
