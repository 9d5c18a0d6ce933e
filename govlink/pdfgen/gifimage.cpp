/*
 * Decodes the first picture of a GIF held in memory into colour data and, where needed, a soft
 * mask. LoadGif gives giflib an Input cursor, which ReadInput moves along, then walks the records
 * up to the first picture, noting the transparent colour from the extension before it. Rows are
 * placed with RowOrder, and every way out closes the giflib handle through Closer.
 */
#include "pdfgen/gifimage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pdfgen {

namespace {

// A cursor into bytes it does not own. LoadGif declares it before the giflib handle, so it
// outlives the handle that points to it.
struct Input
{
  const unsigned char *Data;
  std::size_t Left;
};

int ReadInput(GifFileType *gif, GifByteType *buf, int n)
{
  auto *in = static_cast<Input *>(gif->UserData);
  std::size_t take = std::min(in->Left, static_cast<std::size_t>(n > 0 ? n : 0));
  std::memcpy(buf, in->Data, take);
  in->Data += take;
  in->Left -= take;
  // Near the end fewer bytes than asked for come back, and giflib reports that as a read error,
  // which is how a cut-off file is noticed.
  return static_cast<int>(take);
}

struct Closer
{
  void operator()(GifFileType *gif) const
  {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};

std::unexpected<std::string> Damaged(int code)
{
  const char *why = GifErrorString(code);
  return std::unexpected(std::string("cannot read GIF file: ") + (why ? why : "damaged file"));
}

// Rows of an interlaced frame arrive in four passes.
std::vector<int> RowOrder(int height, bool interlaced)
{
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y)
      rows.push_back(y);
    return rows;
  }
  // A height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once.
  static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass])
      rows.push_back(y);
  return rows;
}

} // namespace

std::expected<kwpdf::PdfImage, std::string> LoadGif(std::string_view bytes)
{
  Input in{reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()};
  int code = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&in, ReadInput, &code));
  if (!gif)
    return Damaged(code);

  // This value is -1, which no pixel index equals, so without a control block the frame is opaque.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
      return Damaged(gif->Error);
    if (type == TERMINATE_RECORD_TYPE)
      return std::unexpected("cannot read GIF file: no picture in it");
    if (type == EXTENSION_RECORD_TYPE) {
      int kind = 0;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif.get(), &kind, &block) == GIF_ERROR)
        return Damaged(gif->Error);
      if (kind == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
          transparent = gcb.TransparentColor;
      }
      // The extension's remaining sub-blocks have to be read before giflib can find the next
      // record.
      while (block)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return Damaged(gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
      return Damaged(gif->Error);
    const GifImageDesc &frame = gif->Image;
    const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map)
      return std::unexpected("cannot read GIF file: no colour table");
    // Positive sizes and offsets of at least 0, with the widened screen below, keep each pixel
    // position inside the buffers.
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
      return std::unexpected("cannot read GIF file: a picture without a size");
    // The screen holds the frame; a screen given too small grows to it.
    const int width = std::max(gif->SWidth, frame.Left + frame.Width);
    const int height = std::max(gif->SHeight, frame.Top + frame.Height);
    // Colour and mask for every pixel of the screen.
    if (std::string big = kwpdf::PictureTooLarge(width, height, 4); !big.empty())
      return std::unexpected("cannot read GIF file: " + big);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::string rgb(count * 3, '\0');
    std::string alpha(count, '\0'); // outside the frame: transparent
    std::vector<GifPixelType> line(frame.Width);
    for (int row : RowOrder(frame.Height, frame.Interlace)) {
      if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
        return Damaged(gif->Error);
      for (int x = 0; x < frame.Width; ++x) {
        // On a screen 100 wide, a frame at left 10 and top 5 puts its row 2, x 3 at 7 * 100 + 13 =
        // 713.
        const std::size_t p = static_cast<std::size_t>(frame.Top + row) * width + frame.Left + x;
        const int index = line[x];
        if (index == transparent)
          continue;
        if (index < map->ColorCount) { // an index past the table is black
          rgb[p * 3] = static_cast<char>(map->Colors[index].Red);
          rgb[p * 3 + 1] = static_cast<char>(map->Colors[index].Green);
          rgb[p * 3 + 2] = static_cast<char>(map->Colors[index].Blue);
        }
        alpha[p] = static_cast<char>(0xFF);
      }
    }
    kwpdf::PdfImage img;
    img.Width = width;
    img.Height = height;
    img.ColorSpace = "DeviceRGB";
    img.Filter = "FlateDecode";
    img.Data = kwpdf::Deflate(rgb);
    // A picture that is opaque throughout gets no mask.
    if (std::any_of(alpha.begin(), alpha.end(),
                    [](char a) { return a != static_cast<char>(0xFF); }))
      img.SoftMask = kwpdf::Deflate(alpha);
    return img;
  }
}

} // namespace pdfgen
