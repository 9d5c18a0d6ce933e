/*
 * Encodes text as a QR symbol with libqrencode and writes it as a greyscale PNG into a string with
 * libpng. QrCodePng works out the scale, paints the dark modules into a white pixel grid and hands
 * the grid to EncodePng, whose callbacks collect the bytes and the error text in local strings.
 */
#include "pdfgen/qrcode.h"

#include <png.h>
#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace pdfgen {

namespace {

constexpr int kQuietZone = 4;       // modules on every side
constexpr int kMinModulePixels = 3; // readers lose finer modules

void AppendToString(png_structp png, png_bytep data, png_size_t length)
{
  auto *out = static_cast<std::string *>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char *>(data), length);
}

void NoFlush(png_structp)
{
}

// libpng does not allow an error handler to return, so this one stores the message for EncodePng
// and jumps back to its setjmp.
void RaiseError(png_structp png, png_const_charp message)
{
  auto *text = static_cast<std::string *>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp)
{
}

// Greyscale rows, one byte a pixel, 0 black and 255 white.
ksef2api::Result<std::string> EncodePng(const std::vector<std::vector<unsigned char>> &rows,
                                        int size)
{
  std::string out, error;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, RaiseError, IgnoreWarning);
  if (!png)
    return ksef2api::Fail("cannot start the PNG encoder");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ksef2api::Fail("cannot start the PNG encoder");
  }
  // An error in one of the calls below arrives here with a nonzero value; both structs are freed
  // before the stored message is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return ksef2api::Fail("PNG encoding failed: " + error);
  }
  png_set_write_fn(png, &out, AppendToString, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (const auto &row : rows)
    png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

} // namespace

ksef2api::Result<std::string> QrCodePng(std::string_view text, int size)
{
  std::string data(text);
  errno = 0;
  // The length is passed along, so zero bytes in the text do not cut it short; version 0 lets the
  // library choose the smallest symbol that fits.
  std::unique_ptr<QRcode, void (*)(QRcode *)> qr(
      QRcode_encodeData(static_cast<int>(data.size()),
                        reinterpret_cast<const unsigned char *>(data.data()), 0, QR_ECLEVEL_M),
      QRcode_free);
  if (!qr) {
    if (errno == ERANGE)
      return ksef2api::Fail("content too long for a QR code");
    return ksef2api::Fail(std::string("QR encoding failed: ") +
                          (errno ? std::strerror(errno) : "no symbol"));
  }
  int modules = qr->width + 2 * kQuietZone;
  if (size < modules * kMinModulePixels)
    size = modules * kMinModulePixels;
  // Integer division keeps modules whole, and the remainder is split between the sides. A
  // 21-module symbol has 29 with its margins: at size 250 the scale is 8, 232 pixels are used and
  // the offset is 9.
  int scale = size / modules;
  int offset = (size - modules * scale) / 2;
  std::vector<std::vector<unsigned char>> rows(
      static_cast<std::size_t>(size),
      std::vector<unsigned char>(static_cast<std::size_t>(size), 255));
  for (int my = 0; my < qr->width; ++my)
    for (int mx = 0; mx < qr->width; ++mx) {
      // Only the lowest bit tells dark from light; the other bits of the byte describe the
      // module's role.
      if (!(qr->data[my * qr->width + mx] & 1))
        continue;
      int px = offset + (mx + kQuietZone) * scale, py = offset + (my + kQuietZone) * scale;
      for (int y = py; y < py + scale; ++y)
        for (int x = px; x < px + scale; ++x)
          rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = 0;
    }
  return EncodePng(rows, size);
}

} // namespace pdfgen
