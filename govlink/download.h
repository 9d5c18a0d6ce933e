#pragma once

#include "internal/ksef2api/errors.h"

#include <cstdint>
#include <string>

namespace govlink {

struct RunState;

// Counts the bytes of a download and reports its progress: at most once per
// 64 KiB received, and when the announced total is reached.
struct progressWriter
{
  std::int64_t totalBytes = -1; // -1 when the server announced no length
  std::int64_t downloaded = 0;
  std::int64_t lastPrinted = 0;
  std::string progressFile; // "" for none

  void Write(std::size_t bytes);
};

// One report: "Downloaded <n> of <total> bytes" on standard output and, with
// a progress file, its two lines (received, total) replaced through a
// ".tmp" file beside it. Failures are warnings.
void writeDownloadProgress(std::int64_t downloadedBytes, std::int64_t totalBytes,
                           const std::string &progressFilePath);

// The target of a download without -o: "ksef-download-<ns><ext>" in the
// temporary folder, where <ext> is the URL's text from its last "." after
// the last "/" or backslash.
std::string DownloadExtension(const std::string &url);

// "downloadfile" (-u, -o, -p).
ksef2api::Status downloadFileCommand(RunState &state);

} // namespace govlink
