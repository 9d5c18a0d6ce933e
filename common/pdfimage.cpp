#include "common/pdfimage.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace kwpdf {

std::string Deflate(std::string_view data, int level)
{
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(data.data()), static_cast<uLong>(data.size()), level);
  out.resize(size);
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

std::string PictureTooLarge(unsigned long long width, unsigned long long height)
{
  // Either side alone over the limit also keeps the product from overflowing.
  if (width <= kMaxPicturePixels && height <= kMaxPicturePixels &&
      width * height <= kMaxPicturePixels)
    return {};
  return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than " + std::to_string(kMaxPicturePixels) + " pixels";
}

std::expected<PdfImage, std::string> LoadPng(std::string_view d)
{
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, d.data(), d.size()))
    return std::unexpected(std::string("cannot read PNG file: ") + png.message);
  bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
  bool colour = png.format & PNG_FORMAT_FLAG_COLOR;
  png.format = colour ? (alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB)
                      : (alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY);
  if (std::string big = PictureTooLarge(png.width, png.height); !big.empty()) {
    png_image_free(&png);
    return std::unexpected("cannot read PNG file: " + big);
  }
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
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
  std::size_t channels = (colour ? 3u : 1u) + (alpha ? 1u : 0u);
  std::size_t count = static_cast<std::size_t>(img.Width) * img.Height;
  if (!alpha) {
    img.Data = Deflate(std::string_view(reinterpret_cast<char *>(pixels.data()), pixels.size()));
    return img;
  }
  std::string colourBytes, alphaBytes;
  colourBytes.reserve(count * (channels - 1));
  alphaBytes.reserve(count);
  bool opaque = true;
  for (std::size_t p = 0; p < count; ++p) {
    const unsigned char *px = pixels.data() + p * channels;
    colourBytes.append(reinterpret_cast<const char *>(px), channels - 1);
    alphaBytes.push_back(static_cast<char>(px[channels - 1]));
    opaque = opaque && px[channels - 1] == 0xFF;
  }
  img.Data = Deflate(colourBytes);
  if (!opaque)
    img.SoftMask = Deflate(alphaBytes);
  return img;
}

} // namespace kwpdf
