#pragma once

#include <expected>
#include <string>
#include <string_view>

// A picture ready to be placed in a PDF as an image object.
namespace kwpdf {

struct PdfImage
{
  int Width = 0, Height = 0;
  int BitsPerComponent = 8;
  std::string ColorSpace; // "DeviceRGB", "DeviceGray" or "DeviceCMYK"
  std::string Filter;     // "DCTDecode" (JPEG as it is) or "FlateDecode"
  std::string Data;       // the stream, already in Filter's form
  std::string Decode;     // a /Decode array, "" for the default
  std::string SoftMask;   // alpha as 8-bit grey, Flate-compressed; "" when opaque
};

// A JPEG file is embedded unchanged; only its frame header is read.
std::expected<PdfImage, std::string> LoadJpeg(std::string_view bytes);
// A PNG file is decoded (libpng) and stored compressed, alpha as a soft mask.
std::expected<PdfImage, std::string> LoadPng(std::string_view bytes);

// The most bytes a decoded picture may hold: its pixels times its channels,
// an alpha mask counted as one. A logo or a stamp fits with room (a whole A4
// page at 300 dpi in colour with its mask is 35 MB). The size is read from
// the file's header, which a damaged or hostile file sets at no cost, so it
// is checked before anything is allocated.
inline constexpr unsigned long long kMaxPictureBytes = 40'000'000;
// "" when a picture of width x height pixels in `channels` channels (mask
// included) fits, else the reason.
std::string PictureTooLarge(unsigned long long width, unsigned long long height, unsigned channels);

// zlib (deflate) compression of a stream, level 0..9.
std::string Deflate(std::string_view data, int level = 6);

} // namespace kwpdf
