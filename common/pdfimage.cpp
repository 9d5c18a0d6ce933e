#include "common/pdfimage.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kwpdf {

std::string Deflate(std::string_view data, int level)
{
  // Grown as the compressed bytes come, not sized for the worst case first:
  // a large picture compresses to little.
  z_stream z{};
  deflateInit(&z, level);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef *>(chunk);
    z.avail_out = sizeof chunk;
    rc = deflate(&z, Z_FINISH);
    out.append(chunk, sizeof chunk - z.avail_out);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      break;
  }
  deflateEnd(&z);
  return out;
}

std::expected<PdfImage, std::string> LoadJpeg(std::string_view d)
{
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(d[i]); };
  if (d.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
    return std::unexpected("not a JPEG file");
  bool adobe = false;
  std::size_t i = 2;
  while (i + 4 <= d.size()) {
    if (byte(i) != 0xFF)
      return std::unexpected("damaged JPEG file");
    unsigned char marker = byte(i + 1);
    if (marker == 0xFF) { // fill byte
      ++i;
      continue;
    }
    std::size_t len = (static_cast<std::size_t>(byte(i + 2)) << 8) | byte(i + 3);
    if (len < 2 || i + 2 + len > d.size())
      return std::unexpected("damaged JPEG file");
    if (marker == 0xEE && len >= 7 && d.substr(i + 4, 5) == "Adobe")
      adobe = true;
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (len < 8)
        return std::unexpected("damaged JPEG file");
      PdfImage img;
      img.BitsPerComponent = byte(i + 4);
      img.Height = (byte(i + 5) << 8) | byte(i + 6);
      img.Width = (byte(i + 7) << 8) | byte(i + 8);
      int components = byte(i + 9);
      if (img.Width == 0 || img.Height == 0)
        return std::unexpected("JPEG file without a size");
      if (components == 1)
        img.ColorSpace = "DeviceGray";
      else if (components == 3)
        img.ColorSpace = "DeviceRGB";
      else if (components == 4)
        img.ColorSpace = "DeviceCMYK";
      else
        return std::unexpected("JPEG file with " + std::to_string(components) +
                               " colour components");
      if (components == 4 && adobe) // Adobe writes CMYK inverted
        img.Decode = "[1 0 1 0 1 0 1 0]";
      img.Filter = "DCTDecode";
      img.Data = std::string(d);
      return img;
    }
    if (marker == 0xDA)
      break;
    i += 2 + len;
  }
  return std::unexpected("JPEG file without a frame header");
}

std::string PictureTooLarge(unsigned long long width, unsigned long long height, unsigned channels)
{
  // Either side alone over the limit also keeps the product from overflowing.
  if (width <= kMaxPictureBytes && height <= kMaxPictureBytes &&
      width * height <= kMaxPictureBytes / std::max(channels, 1u))
    return {};
  return "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels in " +
         std::to_string(channels) + " channels is larger than the " +
         std::to_string(kMaxPictureBytes) + " bytes a picture may hold";
}

namespace {

// The file up to the first chunk that claims more bytes than the file still
// holds (or than a picture may), closed with an end chunk. libpng allocates
// what a chunk's length claims before it reads the chunk, whatever its own
// limits say, so a few hundred bytes could otherwise claim gigabytes; cut
// there, a damaged tail costs what follows it, the picture before it reads.
std::string_view BoundedPng(std::string_view d, std::string &Copy)
{
  constexpr std::size_t kSignature = 8;
  constexpr std::string_view kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  std::size_t at = kSignature;
  while (at + 12 <= d.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(d[at + i]); };
    const std::size_t length = (std::size_t(byte(0)) << 24) | (std::size_t(byte(1)) << 16) |
                               (std::size_t(byte(2)) << 8) | byte(3);
    if (length > kMaxPictureBytes || length > d.size() - at - 12)
      break;
    if (d.substr(at + 4, 4) == "IEND")
      return d.substr(0, at + 12);
    at += 12 + length;
  }
  if (d.size() < kSignature)
    return d;
  Copy.assign(d.substr(0, at));
  Copy.append(kEnd);
  return Copy;
}

} // namespace

std::expected<PdfImage, std::string> LoadPng(std::string_view whole)
{
  std::string copy;
  const std::string_view d = BoundedPng(whole, copy);
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, d.data(), d.size()))
    return std::unexpected(std::string("cannot read PNG file: ") + png.message);
  bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
  bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
  png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                      : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  const unsigned channels = (colour ? 3u : 1u) + (alpha ? 1u : 0u);
  if (std::string big = PictureTooLarge(png.width, png.height, channels); !big.empty()) {
    png_image_free(&png);
    return std::unexpected("cannot read PNG file: " + big);
  }
  std::string pixels(PNG_IMAGE_SIZE(png), '\0');
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    std::string why = png.message;
    png_image_free(&png);
    return std::unexpected("cannot read PNG file: " + why);
  }
  PdfImage img;
  img.Width = static_cast<int>(png.width);
  img.Height = static_cast<int>(png.height);
  img.ColorSpace = colour ? "DeviceRGB" : "DeviceGray";
  img.Filter = "FlateDecode";
  if (alpha) {
    // The colour samples close up in place; only the mask is a second buffer.
    const std::size_t count = static_cast<std::size_t>(img.Width) * img.Height;
    std::string mask(count, '\0');
    bool opaque = true;
    for (std::size_t p = 0, to = 0; p < count; ++p) {
      const std::size_t from = p * channels;
      for (unsigned c = 0; c + 1 < channels; ++c)
        pixels[to++] = pixels[from + c];
      mask[p] = pixels[from + channels - 1];
      opaque = opaque && mask[p] == static_cast<char>(0xFF);
    }
    pixels.resize(count * (channels - 1));
    if (!opaque)
      img.SoftMask = Deflate(mask);
  }
  img.Data = Deflate(pixels);
  return img;
}

} // namespace kwpdf
