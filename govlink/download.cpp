#include "download.h"

#include "app.h"
#include "common/atomicfile.h"
#include "internal/ksef2api/client_curl.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace govlink {

namespace fs = std::filesystem;
using ksef2api::Errorf;
using ksef2api::Fail;

void writeDownloadProgress(std::int64_t downloadedBytes, std::int64_t totalBytes,
                           const std::string &progressFilePath)
{
  std::string line = fmt::format("Downloaded {} of {} bytes", downloadedBytes, totalBytes);
  if (progressFilePath.empty()) {
    PrintLine(line);
    return;
  }
  std::string text = fmt::format("{}\n{}\n", downloadedBytes, totalBytes);
  // Replaced whole, so the reader never sees half a record; the caller's
  // file keeps its mode, a device or FIFO under its name is left alone.
  if (auto r = kwfile::WriteAtomically(progressFilePath, text, kwfile::KeepReplacedMode{0600});
      !r) {
    PrintLine(fmt::format("WARNING: cannot write progress file: {}", r.error().Text()));
    return;
  }
  PrintLine(line);
}

void progressWriter::Write(std::size_t bytes)
{
  downloaded += static_cast<std::int64_t>(bytes);
  if (downloaded - lastPrinted >= 65536 || (totalBytes > 0 && downloaded >= totalBytes)) {
    writeDownloadProgress(downloaded, totalBytes, progressFile);
    lastPrinted = downloaded;
  }
}

std::string DownloadExtension(const std::string &url)
{
  std::size_t slash = url.find_last_of("/\\");
  std::size_t dot = url.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return {};
  return url.substr(dot);
}

namespace {

std::string TempFolder()
{
  const char *t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

std::int64_t NowNanoseconds()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One transfer. The body goes through one atomic writer, to the file the
// caller named (made before the server is asked) or to a name of our own in
// the temporary folder (made once the final answer is a success); either
// way nothing stands under the name before the whole body is there, and a
// failure leaves nothing behind.
struct Transfer
{
  std::string Url, Output, ProgressFile, CaFile;
  CURL *Curl = nullptr;

  bool Started = false;
  std::optional<ksef2api::Error> Failure; // set by the callbacks, ends the transfer
  std::string StatusLine;                 // reason text of the last answer
  std::string Target;                     // where the file ends up
  std::optional<kwfile::AtomicWriter> Out;
  progressWriter Progress;
  // No byte for this long ends the transfer (checked by the progress call).
  std::chrono::milliseconds StallLimit{30000};
  std::chrono::steady_clock::time_point LastByte = std::chrono::steady_clock::now();
  bool Stalled = false;

  // The writer of Target, opened; a device, FIFO or socket under the name
  // is refused and left as it is.
  template <class Mode> ksef2api::Status OpenWriter(Mode mode)
  {
    Out.emplace(Target, mode);
    if (auto r = Out->Open(); !r) {
      Out.reset();
      return Fail(Errorf("creating destination file: {}", r.error().Text()));
    }
    return {};
  }

  // The named file's writer, made before anything is asked of the server. A
  // link is followed and the replaced file keeps its mode, as for any file a
  // user names; a failed download leaves an existing file as it was.
  ksef2api::Status Prepare()
  {
    if (Output.empty())
      return {};
    std::error_code ec;
    Target =
        fs::is_directory(Output, ec) ? (fs::path(Output) / "downloaded-file").string() : Output;
    if (auto r = MakeFolder(fs::path(Target).parent_path()); !r)
      return r;
    kwfile::RemoveStaleTemporaries(Target, true);
    return OpenWriter(kwfile::KeepReplacedMode{0666});
  }

  ksef2api::Status MakeFolder(const fs::path &folder)
  {
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
      fs::create_directories(folder, ec);
      if (ec)
        return Fail(Errorf("creating temp folder: mkdir {}: {}", folder.string(), ec.message()));
      fs::permissions(folder, fs::perms::owner_all, ec);
    }
    return {};
  }

  // A name in the shared temporary folder that nothing stands under: the
  // writer never opens what was planted there, and its file is the user's
  // alone.
  ksef2api::Status OpenOwnName()
  {
    fs::path folder(TempFolder());
    if (auto r = MakeFolder(folder); !r)
      return r;
    const std::string ext = DownloadExtension(Url);
    for (int attempt = 0; attempt < 100; ++attempt) {
      Target = (folder / fmt::format("ksef-download-{}{}", NowNanoseconds(), ext)).string();
      struct stat st = {};
      if (::lstat(Target.c_str(), &st) == 0)
        continue;
      if (errno != ENOENT)
        return Fail(
            Errorf("creating destination file: lstat {}: {}", Target, std::strerror(errno)));
      return OpenWriter(mode_t(0600));
    }
    return Fail(Errorf("creating destination file: no free name in {}", folder.string()));
  }

  ksef2api::Status Open()
  {
    long code = 0;
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code > 299) {
      std::string reason =
          StatusLine.empty() ? ksef2api::StatusText(static_cast<int>(code)) : StatusLine;
      std::string status =
          reason.empty() ? std::to_string(code) : fmt::format("{} {}", code, reason);
      return Fail(Errorf("unexpected HTTP status {} while downloading {}", status, Url));
    }

    if (!Out) {
      if (auto r = OpenOwnName(); !r)
        return r;
    }

    if (!ProgressFile.empty()) {
      std::error_code ec;
      fs::path dir = fs::path(ProgressFile).parent_path();
      if (!dir.empty() && !fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) {
          PrintLine(fmt::format("WARNING: cannot prepare progress file directory: mkdir {}: {}",
                                dir.string(), ec.message()));
          ProgressFile.clear();
        } else {
          fs::permissions(dir, fs::perms::owner_all, ec);
        }
      }
    }

    curl_off_t length = -1;
    curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    Progress.totalBytes = length >= 0 ? static_cast<std::int64_t>(length) : -1;
    Progress.progressFile = ProgressFile;
    writeDownloadProgress(0, Progress.totalBytes, ProgressFile);
    Started = true;
    return {};
  }

  bool Body(const char *data, std::size_t size)
  {
    LastByte = std::chrono::steady_clock::now();
    if (!Started) {
      if (auto r = Open(); !r) {
        Failure = r.error();
        return false;
      }
    }
    Progress.Write(size);
    if (auto r = Out->Write(std::string_view(data, size)); !r) {
      Failure = Errorf("writing downloaded file: {}", r.error().Text());
      return false;
    }
    return true;
  }

  // Removes what a failed download wrote.
  void Discard() { Out.reset(); }

  ksef2api::Status Finish()
  {
    auto r = Out->Commit();
    Out.reset();
    if (!r)
      return Fail(Errorf("writing downloaded file: {}", r.error().Text()));
    return {};
  }
};

std::size_t OnBody(char *data, std::size_t size, std::size_t count, void *user)
{
  auto *t = static_cast<Transfer *>(user);
  return t->Body(data, size * count) ? size * count : 0;
}

int OnProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  auto *t = static_cast<Transfer *>(user);
  if (std::chrono::steady_clock::now() - t->LastByte < t->StallLimit)
    return 0;
  t->Stalled = true;
  return 1; // ends the transfer
}

std::size_t OnHeader(char *data, std::size_t size, std::size_t count, void *user)
{
  auto *t = static_cast<Transfer *>(user);
  t->LastByte = std::chrono::steady_clock::now();
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the reason after the code.
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    std::string reason;
    if (sp2 != std::string_view::npos)
      reason = std::string(line.substr(sp2 + 1));
    while (!reason.empty() &&
           (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
      reason.pop_back();
    t->StatusLine = reason;
  }
  return size * count;
}

} // namespace

ksef2api::Status downloadFileCommand(RunState &state)
{
  const DownloadFileOptions &o = state.Options->DownloadFile;
  if (o.Url.find_first_not_of(" \t\r\n") == std::string::npos)
    return Fail("download URL is required");

  Transfer t;
  t.Url = o.Url;
  t.Output = o.Output;
  t.ProgressFile = o.ProgressFile;
  if (state.Config.IsSet(cfgkey::CaFile))
    t.CaFile = state.Config.GetString(cfgkey::CaFile);

  std::unique_ptr<CURL, void (*)(CURL *)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return Fail("downloading file: cannot start the HTTP client");
  t.Curl = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL *h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, t.Url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Redirects never lead from https down to plain http.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                   t.Url.starts_with("https:") ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.CaFile.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, t.CaFile.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  // A server that stops sending ends the download, and so does the end of
  // the run's time.
  t.StallLimit =
      SecondsSetting(state.Config, cfgkey::DownloadStallTimeout, std::chrono::seconds(30));
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  const auto runLeft = ksef2api::RunTimeLeft();
  if (runLeft)
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(runLeft->count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);

  if (auto r = t.Prepare(); !r)
    return r;
  CURLcode rc = curl_easy_perform(h);
  auto failed = [&t](ksef2api::Error e) -> ksef2api::Status {
    t.Discard();
    return Fail(std::move(e));
  };
  if (t.Failure)
    return failed(*t.Failure);
  if (t.Stalled)
    return failed(Errorf("downloading file: Get \"{}\": no data received for {} seconds", t.Url,
                         std::chrono::duration<double>(t.StallLimit).count()));
  if (rc == CURLE_OPERATION_TIMEDOUT && runLeft)
    return failed(
        Errorf("downloading file: Get \"{}\": the time given to this run has run out", t.Url));
  if (rc != CURLE_OK)
    return failed(ksef2api::Error(errbuf[0] ? errbuf : curl_easy_strerror(rc))
                      .Wrap(fmt::format("downloading file: Get \"{}\"", t.Url)));
  if (!t.Started) { // an empty body
    if (auto r = t.Open(); !r)
      return failed(r.error());
  }
  if (auto r = t.Finish(); !r)
    return failed(r.error());

  PrintLine("DOWNLOAD_DONE " + t.Target);
  if (!t.ProgressFile.empty())
    writeDownloadProgress(t.Progress.downloaded, t.Progress.totalBytes, t.ProgressFile);

  state.OutputJson.SetString("FilePath", t.Target);
  state.OutputJson.SetString("DownloadURL", t.Url);
  state.OutputJson.SetInt("DownloadedBytes", t.Progress.downloaded);
  state.OutputJson.SetInt("TotalBytes", t.Progress.totalBytes);
  state.OutputJson.Status = "ok";
  return {};
}

} // namespace govlink
