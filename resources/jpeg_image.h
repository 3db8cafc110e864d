// JPEG pictures through libjpeg: bytes to QImage and back.
//
// libjpeg's default error manager prints and calls exit(); here every error
// becomes an EJpegError instead. So does every warning: libjpeg reports damage
// inside the compressed data (a truncated file, extraneous bytes, a bad code)
// only as a warning and fills the rest with grey, and a damaged picture is
// better refused as a whole than shown half grey.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <stdexcept>
#include <string>

namespace kestrel::resources {

class EJpegError : public std::runtime_error {
 public:
  explicit EJpegError(const std::string& message) : std::runtime_error(message) {}
};

// Pictures with more pixels than this are refused before any memory is taken
// for them: a damaged header may claim up to 65500 x 65500.
inline constexpr qint64 kMaxJpegPixels = qint64{8192} * 8192;

// Decodes a baseline or progressive JPEG (colour or greyscale) into an
// RGB888 image. Throws EJpegError with libjpeg's reason on empty, truncated
// or garbled data, on colour spaces that cannot be turned into RGB and on
// pictures larger than kMaxJpegPixels.
QImage DecodeJpeg(QByteArrayView bytes);

// Encodes an image as a baseline JPEG of the given quality (1..100); a
// greyscale image is written with one component. Throws EJpegError on a null
// image or a quality out of range.
QByteArray EncodeJpeg(const QImage& image, int quality);

}  // namespace kestrel::resources
