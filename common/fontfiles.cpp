/*
 * Turns a family name and style into a Liberation file name, loads that file from the first folder
 * where it exists and can be read, and keeps the font in a process-wide cache. Callers asking for
 * the same face share one object, which lets PdfWriter::AddFont recognise it by its pointer.
 */
#include "common/fontfiles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace kwpdf {

namespace {

const char *const kFontFolders[] = {"/usr/share/fonts/truetype/liberation2",
                                    "/usr/share/fonts/truetype/liberation"};

// Family (lower case) to the file name stem of its face.
const std::map<std::string, std::string, std::less<>> &Families()
{
  static const std::map<std::string, std::string, std::less<>> table = {
      {"arial", "LiberationSans"},
      {"helvetica", "LiberationSans"},
      {"liberation sans", "LiberationSans"},
      {"times", "LiberationSerif"},
      {"times new roman", "LiberationSerif"},
      {"liberation serif", "LiberationSerif"},
      {"courier", "LiberationMono"},
      {"courier new", "LiberationMono"},
      {"liberation mono", "LiberationMono"},
  };
  return table;
}

} // namespace

std::expected<std::shared_ptr<const TrueTypeFont>, std::string> FindFont(std::string_view family,
                                                                         bool bold, bool italic)
{
  std::string key(family);
  // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto fam = Families().find(key);
  if (fam == Families().end())
    return std::unexpected("unknown font family \"" + std::string(family) + "\"");
  // "Courier New" in bold gives "LiberationMono-Bold.ttf". The cache is keyed by this name, so
  // Arial and Helvetica share an entry.
  std::string file = fam->second + "-" +
                     (bold && italic ? "BoldItalic"
                      : bold         ? "Bold"
                      : italic       ? "Italic"
                                     : "Regular") +
                     ".ttf";

  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const TrueTypeFont>> loaded;
  std::lock_guard guard(lock);
  if (auto it = loaded.find(file); it != loaded.end())
    return it->second;
  // A load error replaces this text and a missing file does not, so the caller hears of a damaged
  // file even if the next folder has none. Failures are not cached; the next call tries again.
  std::string lastError = "font file " + file + " not found";
  for (const char *folder : kFontFolders) {
    std::filesystem::path p = std::filesystem::path(folder) / file;
    std::error_code ec;
    if (!std::filesystem::exists(p, ec))
      continue;
    auto font = TrueTypeFont::Load(p);
    if (!font) {
      lastError = font.error();
      continue;
    }
    loaded[file] = *font;
    return *font;
  }
  return std::unexpected(lastError);
}

} // namespace kwpdf
