/*
 * Compresses a picture to JPEG in memory with libjpeg and hands the finished bytes to
 * SaveUserFile. SaveJpegFile brings the picture to 32-bit RGB and opens a memory stream; Encode
 * feeds it row by row. A libjpeg failure jumps back into Encode, which returns the message as
 * text, so the exception is raised from C++ code and not through C frames.
 */
#include "printing/jpegwriter.h"

#include "core/exception.h"
#include "core/userfile.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace {

// Pub has to stay the first member: libjpeg knows just that part, and OnJpegError casts its
// pointer back to the whole structure.
struct TJpegError
{
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that error_exit does not return, hence the jump. The message is formatted
// first, while cinfo is still intact.
void OnJpegError(j_common_ptr cinfo)
{
  auto *e = reinterpret_cast<TJpegError *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->Message);
  std::longjmp(e->Jump, 1);
}

struct TFileCloser
{
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// Writes the scanlines; false (with the message) when libjpeg gave up. Kept
// apart so that nothing with a destructor lives between setjmp and longjmp.
bool Encode(std::FILE *out, const QImage &img, int quality, QString &error)
{
  jpeg_compress_struct cinfo;
  TJpegError err;
  cinfo.err = jpeg_std_error(&err.Pub);
  err.Pub.error_exit = OnJpegError;
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&cinfo);
    error = QString::fromLocal8Bit(err.Message);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(img.width());
  cinfo.image_height = static_cast<JDIMENSION>(img.height());
  cinfo.input_components = 4;
  // QImage::Format_RGB32 holds 0xffRRGGBB words: B, G, R, X bytes in memory
  // on a little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  cinfo.in_color_space = JCS_EXT_BGRX;
#else
  cinfo.in_color_space = JCS_EXT_XRGB;
#endif
  // The defaults depend on in_color_space, so that is set before; quality and density come after,
  // or the defaults would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  const int dpiX = static_cast<int>(std::lround(img.dotsPerMeterX() * 0.0254));
  const int dpiY = static_cast<int>(std::lround(img.dotsPerMeterY() * 0.0254));
  // The density fields have 16 bits. 11811 dots per metre give 299.9994, rounded to 300 dpi; a
  // resolution of zero or out of range leaves the defaults.
  if (dpiX > 0 && dpiY > 0 && dpiX <= 65535 && dpiY <= 65535) {
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(dpiX);
    cinfo.Y_density = static_cast<UINT16>(dpiY);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

} // namespace

void SaveJpegFile(const QImage &Image, const QString &FileName, int Quality)
{
  if (Image.isNull())
    throw Exception(QStringLiteral("Brak obrazu do zapisania w pliku JPEG."));
  const QImage img =
      Image.format() == QImage::Format_RGB32 ? Image : Image.convertToFormat(QImage::Format_RGB32);
  // Made in memory, then put in place whole by the file writer.
  char *data = nullptr;
  std::size_t size = 0;
  std::unique_ptr<std::FILE, TFileCloser> out(::open_memstream(&data, &size));
  if (!out)
    throw Exception(QStringLiteral("Nie można utworzyć pliku: ") + FileName);
  QString error;
  bool ok = Encode(out.get(), img, std::clamp(Quality, 1, 100), error);
  // The call stands before "&& ok" so that it runs even after a failed encode. data and size are
  // final once the stream is flushed or closed.
  ok = std::fflush(out.get()) == 0 && ok;
  ok = std::fclose(out.release()) == 0 && ok;
  const QByteArray bytes(data, qsizetype(size));
  std::free(data);
  if (!ok)
    throw Exception(QStringLiteral("Nie udało się zapisać pliku JPEG ") + FileName +
                    (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
  SaveUserFile(FileName, bytes);
}
