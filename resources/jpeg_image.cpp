#include "resources/jpeg_image.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace kestrel::resources {
namespace {

// libjpeg's error manager extended with the place to jump back to and the
// text of the first failure. error_exit must not return, so it longjmps back
// into the Run* function that armed it.
struct TErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailJump(j_common_ptr info) {
  auto* errors = reinterpret_cast<TErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// msg_level -1 is a warning (corrupt data); higher levels are trace output.
void EmitMessage(j_common_ptr info, int msg_level) {
  if (msg_level < 0) FailJump(info);
}

void InstallErrorManager(TErrorManager& errors) {
  jpeg_std_error(&errors.base);
  errors.base.error_exit = FailJump;
  errors.base.emit_message = EmitMessage;
  errors.message[0] = '\0';
}

// Everything a decode touches between setjmp and longjmp lives here, in the
// caller's frame, so its state is well defined after the jump and no C++
// object with a destructor is skipped by it.
struct TDecodeJob {
  QByteArrayView bytes;
  jpeg_decompress_struct info;
  TErrorManager errors;
  QImage image;
  std::string error;
};

bool RunDecode(TDecodeJob& job) {
  InstallErrorManager(job.errors);
  job.info.err = &job.errors.base;
  if (setjmp(job.errors.jump) != 0) {
    job.error = job.errors.message;
    jpeg_destroy_decompress(&job.info);
    return false;
  }
  jpeg_create_decompress(&job.info);
  jpeg_mem_src(&job.info, reinterpret_cast<const unsigned char*>(job.bytes.data()),
               static_cast<unsigned long>(job.bytes.size()));
  jpeg_read_header(&job.info, TRUE);
  const qint64 pixels = qint64{job.info.image_width} * job.info.image_height;
  if (pixels > kMaxJpegPixels) {
    job.error = "the picture is too large (" + std::to_string(job.info.image_width) + " x " +
                std::to_string(job.info.image_height) + " pixels)";
    jpeg_destroy_decompress(&job.info);
    return false;
  }
  job.info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&job.info);
  job.image = QImage(static_cast<int>(job.info.output_width), static_cast<int>(job.info.output_height),
                     QImage::Format_RGB888);
  if (job.image.isNull()) {
    job.error = "not enough memory for the picture";
    jpeg_destroy_decompress(&job.info);
    return false;
  }
  while (job.info.output_scanline < job.info.output_height) {
    JSAMPROW row = job.image.scanLine(static_cast<int>(job.info.output_scanline));
    jpeg_read_scanlines(&job.info, &row, 1);
  }
  jpeg_finish_decompress(&job.info);
  jpeg_destroy_decompress(&job.info);
  return true;
}

struct TEncodeJob {
  QImage image;  // RGB888 or Grayscale8
  int quality;
  jpeg_compress_struct info;
  TErrorManager errors;
  unsigned char* buffer = nullptr;  // malloc'ed by libjpeg's memory destination
  unsigned long size = 0;
  std::string error;
};

bool RunEncode(TEncodeJob& job) {
  InstallErrorManager(job.errors);
  job.info.err = &job.errors.base;
  if (setjmp(job.errors.jump) != 0) {
    job.error = job.errors.message;
    jpeg_destroy_compress(&job.info);
    return false;
  }
  jpeg_create_compress(&job.info);
  jpeg_mem_dest(&job.info, &job.buffer, &job.size);
  const bool grey = job.image.format() == QImage::Format_Grayscale8;
  job.info.image_width = static_cast<JDIMENSION>(job.image.width());
  job.info.image_height = static_cast<JDIMENSION>(job.image.height());
  job.info.input_components = grey ? 1 : 3;
  job.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&job.info);
  jpeg_set_quality(&job.info, job.quality, TRUE);
  jpeg_start_compress(&job.info, TRUE);
  while (job.info.next_scanline < job.info.image_height) {
    // libjpeg only reads the row; its API has no const.
    JSAMPROW row = const_cast<uchar*>(job.image.constScanLine(static_cast<int>(job.info.next_scanline)));
    jpeg_write_scanlines(&job.info, &row, 1);
  }
  jpeg_finish_compress(&job.info);
  jpeg_destroy_compress(&job.info);
  return true;
}

}  // namespace

QImage DecodeJpeg(QByteArrayView bytes) {
  if (bytes.isEmpty()) throw EJpegError("Cannot read the JPEG picture: it is empty");
  TDecodeJob job{};
  job.bytes = bytes;
  if (!RunDecode(job)) throw EJpegError("Cannot read the JPEG picture: " + job.error);
  return job.image;
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
  if (image.isNull()) throw EJpegError("Cannot write a JPEG picture of an empty image");
  if (quality < 1 || quality > 100) {
    throw EJpegError("Cannot write a JPEG picture of quality " + std::to_string(quality) + " (1 to 100)");
  }
  TEncodeJob job{};
  job.image =
      image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_RGB888);
  job.quality = quality;
  const bool done = RunEncode(job);
  QByteArray bytes;
  if (done) bytes = QByteArray(reinterpret_cast<const char*>(job.buffer), static_cast<qsizetype>(job.size));
  std::free(job.buffer);
  if (!done) throw EJpegError("Cannot write the JPEG picture: " + job.error);
  return bytes;
}

}  // namespace kestrel::resources
