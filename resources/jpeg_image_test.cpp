/*
 * Checks JPEG encoding and decoding from both ends: synthetic pictures must survive a round trip,
 * and damaged input must end in an EJpegError. The damage cases start from the bytes of the first
 * entry of kPhotoFiles, alter a copy and pass it to DecodeJpeg. Frame dimensions are patched in
 * place to reach the size checks, and seeded generators supply the random bytes. A CMYK picture is
 * built with libjpeg directly, because EncodeJpeg writes only one or three components.
 */
#include "resources/jpeg_image.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "resources/photo_files.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

namespace kestrel::resources {
namespace {

// Four flat quadrants, so that colours survive lossy compression at their
// centres.
QImage Quadrants(QSize size, QImage::Format format) {
  QImage image(size, QImage::Format_RGB32);
  const int w = size.width();
  const int h = size.height();
  // The right and bottom rectangles take the remainder of the halving, so odd sizes are covered
  // completely: 37 x 13 splits into 18 + 19 columns and 6 + 7 rows. At 1 x 1 the first three
  // rectangles are empty and the last one paints the pixel.
  QPainter painter(&image);
  painter.fillRect(0, 0, w / 2, h / 2, QColor(200, 40, 30));
  painter.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 160, 60));
  painter.fillRect(0, h / 2, w / 2, h - h / 2, QColor(40, 70, 210));
  painter.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 230, 220));
  painter.end();
  return image.convertToFormat(format);
}

void ExpectNear(QRgb actual, QRgb expected, int tolerance) {
  EXPECT_NEAR(qRed(actual), qRed(expected), tolerance);
  EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance);
  EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance);
}

struct TRoundTrip {
  const char* name;
  QSize size;
  QImage::Format format;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct's bytes.
void PrintTo(const TRoundTrip& trip, std::ostream* out) { *out << trip.name; }

class JpegRoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(JpegRoundTrip, DecodesWhatWasEncoded) {
  const QImage original = Quadrants(GetParam().size, GetParam().format);
  // The encoded bytes are a temporary that lives until the end of this statement, long enough for
  // the view DecodeJpeg takes of them.
  const QImage decoded = DecodeJpeg(EncodeJpeg(original, 95));
  ASSERT_EQ(decoded.size(), original.size());
  EXPECT_EQ(decoded.format(), QImage::Format_RGB888);
  const int w = original.width();
  const int h = original.height();
  // The quarter points stay away from the colour edges, where compression blurs most. For 37 x 13
  // they are x = 9 and 27, y = 3 and 9, with the edges at 18 and 6.
  for (QPoint at : {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
                    QPoint(3 * w / 4, 3 * h / 4)}) {
    ExpectNear(decoded.pixel(at), original.pixel(at), 12);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, JpegRoundTrip,
                         ::testing::Values(TRoundTrip{"colour", QSize(64, 48), QImage::Format_RGB32},
                                           TRoundTrip{"odd_size", QSize(37, 13), QImage::Format_RGB32},
                                           TRoundTrip{"with_alpha", QSize(40, 40), QImage::Format_ARGB32},
                                           TRoundTrip{"greyscale", QSize(48, 32), QImage::Format_Grayscale8},
                                           TRoundTrip{"one_pixel", QSize(1, 1), QImage::Format_RGB32}),
                         [](const auto& info) { return std::string(info.param.name); });

QByteArray SplashBytes() { return PhotoBytes(kPhotoFiles[0].name); }

// The offset of the start-of-frame segment (FF C0 progressive: C2) and its
// height and width, two bytes each, after marker, length and precision.
qsizetype FrameHeader(const QByteArray& bytes) {
  // Starts after the two-byte start marker and searches byte by byte, without following segment
  // lengths, so the first matching pair wins. From the returned offset, height is at +5 and +6 and
  // width at +7 and +8; the loop bound keeps these inside the array.
  for (qsizetype i = 2; i + 9 < bytes.size(); ++i) {
    const auto marker = static_cast<unsigned char>(bytes[i + 1]);
    if (static_cast<unsigned char>(bytes[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) return i;
  }
  return -1;
}

struct TDamage {
  const char* name;
  std::function<QByteArray(const QByteArray&)> damage;
};

void PrintTo(const TDamage& damage, std::ostream* out) { *out << damage.name; }

class JpegDamage : public ::testing::TestWithParam<TDamage> {};

TEST_P(JpegDamage, IsRefusedWithAnError) {
  const QByteArray good = SplashBytes();
  // An empty photo would be refused in every case for being empty, and the test would pass without
  // trying the damage.
  ASSERT_FALSE(good.isEmpty());
  const QByteArray bad = GetParam().damage(good);
  try {
    DecodeJpeg(bad);
    FAIL() << "damaged picture was decoded";
  } catch (const EJpegError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("Cannot read the JPEG picture")) << error.what();
  }
}

QByteArray Garbage(qsizetype size) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(42);
  QByteArray bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegDamage,
    ::testing::Values(TDamage{"empty", [](const QByteArray&) { return QByteArray(); }},
                      TDamage{"start_marker_only", [](const QByteArray& b) { return b.left(2); }},
                      TDamage{"cut_in_the_header", [](const QByteArray& b) { return b.left(100); }},
                      TDamage{"cut_in_the_scan", [](const QByteArray& b) { return b.left(b.size() / 2); }},
                      TDamage{"end_marker_missing", [](const QByteArray& b) { return b.left(b.size() - 2); }},
                      TDamage{"end_marker_inside_the_scan",
                              [](const QByteArray& b) {
                                // With the end marker in place the data looks finished, but half
                                // the scan is gone. libjpeg only warns about that, so the refusal
                                // depends on EmitMessage treating warnings as errors.
                                QByteArray cut = b.left(b.size() / 2);
                                return cut.append("\xff\xd9", 2);
                              }},
                      TDamage{"random_bytes", [](const QByteArray&) { return Garbage(4000); }},
                      TDamage{"text", [](const QByteArray&) { return QByteArray("this is not a picture"); }},
                      TDamage{"png_signature",
                              [](const QByteArray&) { return QByteArray("\x89PNG\r\n\x1a\n", 8); }},
                      TDamage{"huge_dimensions",
                              [](const QByteArray& b) {
                                QByteArray huge = b;
                                const qsizetype frame = FrameHeader(huge);
                                if (frame < 0) return QByteArray();
                                // Two bytes of 0xea make 234 * 256 + 234 = 60138, which is below
                                // libjpeg's own limit of 65500, so kMaxJpegPixels has to do the
                                // refusing.
                                for (int i = 5; i <= 8; ++i)
                                  huge[frame + i] = static_cast<char>(0xea);  // 60138
                                return huge;
                              }},
                      TDamage{"zero_width",
                              [](const QByteArray& b) {
                                QByteArray zero = b;
                                const qsizetype frame = FrameHeader(zero);
                                if (frame < 0) return QByteArray();
                                zero[frame + 7] = 0;
                                zero[frame + 8] = 0;
                                return zero;
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDamage, HugeDimensionsAreNamedInTheError) {
  QByteArray huge = SplashBytes();
  const qsizetype frame = FrameHeader(huge);
  // Unlike the parameterised case, which falls back to an empty array, this stops if no frame
  // header is found.
  ASSERT_GE(frame, 0);
  for (int i = 5; i <= 8; ++i) huge[frame + i] = static_cast<char>(0xea);
  EXPECT_THROW(
      {
        try {
          DecodeJpeg(huge);
        } catch (const EJpegError& error) {
          EXPECT_NE(std::string(error.what()).find("too large (60138 x 60138"), std::string::npos)
              << error.what();
          // Rethrown so that EXPECT_THROW still sees the exception after its text has been
          // checked.
          throw;
        }
      },
      EJpegError);
}

// Seeded byte changes anywhere in a real file: each result is either a
// picture of the file's size or an EJpegError, never a crash or another size.
TEST(JpegDamage, RandomChangesGiveThePictureOrAnError) {
  const QByteArray good = SplashBytes();
  // Also guards the distribution below, whose upper bound would be -1 for an empty array.
  ASSERT_FALSE(good.isEmpty());
  std::mt19937 random(2026);
  std::uniform_int_distribution<qsizetype> offset(0, good.size() - 1);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    QByteArray bad = good;
    // Cycles through 1 to 8 changes: round 0 makes one, round 7 eight, round 8 one again. Offsets
    // may repeat and a byte may get its old value, so a picture can come through unharmed.
    const int changes = 1 + round % 8;
    for (int i = 0; i < changes; ++i) bad[offset(random)] = static_cast<char>(random());
    try {
      const QImage image = DecodeJpeg(bad);
      EXPECT_EQ(image.size(), QSize(kPhotoFiles[0].width, kPhotoFiles[0].height)) << "round " << round;
    } catch (const EJpegError&) {
      ++refused;
    }
  }
  // Shows that some of the changes really reached the error path.
  EXPECT_GT(refused, 0);
}

// A valid four-component (CMYK) JPEG, which has no conversion to RGB.
QByteArray CmykJpeg() {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = 8;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  // Derives its settings from in_color_space, so it must follow the colour space and component
  // count.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  unsigned char row[8 * 4] = {};
  JSAMPROW rows[] = {row};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copies the data before the buffer is freed; jpeg_destroy_compress leaves that buffer to the
  // caller.
  QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return bytes;
}

TEST(JpegDecode, ColourSpaceWithoutRgbIsRefused) {
  try {
    DecodeJpeg(CmykJpeg());
    FAIL() << "a CMYK picture was decoded";
  } catch (const EJpegError& error) {
    // The fragment is libjpeg's own wording, so this also checks that its reason reaches the
    // exception.
    EXPECT_NE(std::string(error.what()).find("color conversion"), std::string::npos) << error.what();
  }
}

TEST(JpegEncode, RefusesWhatCannotBeWritten) {
  EXPECT_THROW(EncodeJpeg(QImage(), 90), EJpegError);
  const QImage image = Quadrants(QSize(8, 8), QImage::Format_RGB32);
  // The values just outside the range and its two ends pin the limits as inclusive.
  for (int quality : {0, -5, 101}) EXPECT_THROW(EncodeJpeg(image, quality), EJpegError) << quality;
  for (int quality : {1, 100}) EXPECT_FALSE(EncodeJpeg(image, quality).isEmpty()) << quality;
}

}  // namespace
}  // namespace kestrel::resources
