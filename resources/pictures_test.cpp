/*
 * Checks every picture that the public functions hand out. A table pairs each picture with its
 * expected size, and one parameterised test draws and measures them case by case. The other tests
 * compare the pictures of one list with one another, the JPEG pictures with their compiled-in
 * bytes, and those bytes with freshly painted scenes. The last test lays everything out on two
 * sheets and saves them as screenshots for the eye, where the machine checks only that a file was
 * saved.
 */
#include "resources/pictures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QSet>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "resources/jpeg_image.h"
#include "resources/photo_files.h"
#include "resources/photo_scenes.h"
#include "testing/screenshot.h"

namespace kestrel::resources {
namespace {

// Holds a function instead of a finished pixmap, since the table is built while the tests are
// being registered, when the application object that QPixmap needs may not exist yet.
struct TPictureCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters,
  // digits and underscores only.
  std::string name;
  std::function<QPixmap()> make;
  QSize size;
};

// The lambdas capture their loop variable by value because they run long after the loop has ended.
std::vector<TPictureCase> AllPictures() {
  std::vector<TPictureCase> cases;
  for (int size : {16, 32, 48}) {
    // The icon holds a picture of its own at each of these sizes, so pixmap() has no need to scale
    // another one.
    cases.push_back({"icon" + std::to_string(size), [size] { return WindowIcon().pixmap(size, size); },
                     QSize(size, size)});
  }
  cases.push_back({"splash_top", [] { return SplashTopPicture(); }, QSize(364, 173)});
  cases.push_back({"splash_second", [] { return SplashSecondPicture(); }, QSize(200, 80)});
  for (int i = 0; i < kSplashFrameCount; ++i) {
    // value() gives a null pixmap for a frame that is not there, so a list that is too short fails
    // in the case of the absent frame instead of stopping the program.
    cases.push_back(
        {"frame" + std::to_string(i), [i] { return SplashAnimationFrames().value(i); }, QSize(130, 75)});
  }
  const QSize about_sizes[] = {{80, 80}, {48, 48}, {48, 48}, {96, 72}, {96, 72}, {96, 72}};
  // The controls count from 1 and the array from 0: Image4 takes about_sizes[3], which is 96 x 72.
  for (int n = 1; n <= 6; ++n) {
    cases.push_back({"about" + std::to_string(n), [n] { return AboutPicture(n); }, about_sizes[n - 1]});
  }
  const QSize small(kImageSize, kImageSize);
  for (int i = 0; i < kImageListCount; ++i) {
    cases.push_back({"pattern" + std::to_string(i), [i] { return PatternImage(i); }, small});
  }
  // The bound is the last enumerator, here 17, which makes 18 cases. A picture added after it is
  // tested only once the bound names the new last one, here and in the other loops over this enum.
  for (int i = 0; i <= static_cast<int>(TCommandPicture::kEmail); ++i) {
    cases.push_back({"command" + std::to_string(i),
                     [i] { return CommandPicture(static_cast<TCommandPicture>(i)); }, small});
  }
  for (int i = 0; i <= static_cast<int>(TFormatPicture::kWordWrap); ++i) {
    cases.push_back(
        {"format" + std::to_string(i), [i] { return FormatPicture(static_cast<TFormatPicture>(i)); }, small});
  }
  cases.push_back({"drag_cursor", [] { return DragCursor().pixmap(); }, QSize(32, 32)});
  cases.push_back({"copy_cursor", [] { return CopyCursor().pixmap(); }, QSize(32, 32)});
  cases.push_back({"nodrop_cursor", [] { return NoDropCursor().pixmap(); }, QSize(32, 32)});
  return cases;
}

// GoogleTest finds this by the type of its argument and prints the name in failure messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const TPictureCase& picture, std::ostream* out) { *out << picture.name; }

// A picture counts as drawn when it has more than one colour and an eighth of
// it or more is visible; a fill, a transparent square or a stray dot does not.
void ExpectDrawn(const QImage& image) {
  QSet<QRgb> colours;
  int visible = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // More than half opaque counts as visible, so faint antialiased edges do not help a picture
      // to pass.
      if (qAlpha(pixel) > 128) ++visible;
      colours.insert(pixel);
    }
  }
  // The transparent ground counts as a colour too, so a glyph in a single ink on it passes with
  // two.
  EXPECT_GE(colours.size(), 2);
  // For a 16 x 16 picture this asks for 32 of its 256 pixels, for a 32 x 32 cursor 128 of 1024.
  EXPECT_GE(visible, image.width() * image.height() / 8);
}

class PictureTest : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(PictureTest, HasItsSizeAndIsDrawn) {
  const QPixmap pixmap = GetParam().make();
  // A null pixmap ends the test here, as its size and pixels would only add failures that say
  // nothing new.
  ASSERT_FALSE(pixmap.isNull());
  EXPECT_EQ(pixmap.size(), GetParam().size);
  ExpectDrawn(pixmap.toImage());
}

INSTANTIATE_TEST_SUITE_P(Every, PictureTest, ::testing::ValuesIn(AllPictures()),
                         [](const auto& info) { return info.param.name; });

// Two pictures of one list that look the same would make two status codes or
// two buttons indistinguishable.
void ExpectPairwiseDistinct(const std::vector<QImage>& images, const char* list) {
  for (size_t i = 0; i < images.size(); ++i) {
    // Starting past i compares each pair once and no picture with itself; 24 pictures make 276
    // comparisons.
    for (size_t j = i + 1; j < images.size(); ++j) {
      EXPECT_NE(images[i], images[j]) << list << " pictures " << i << " and " << j << " are the same";
    }
  }
}

TEST(PictureLists, PicturesOfEachListAreDistinct) {
  std::vector<QImage> patterns, commands, formats, cursors;
  for (int i = 0; i < kImageListCount; ++i) patterns.push_back(PatternImage(i).toImage());
  for (int i = 0; i <= static_cast<int>(TCommandPicture::kEmail); ++i) {
    commands.push_back(CommandPicture(static_cast<TCommandPicture>(i)).toImage());
  }
  for (int i = 0; i <= static_cast<int>(TFormatPicture::kWordWrap); ++i) {
    formats.push_back(FormatPicture(static_cast<TFormatPicture>(i)).toImage());
  }
  for (const QCursor& cursor : {DragCursor(), CopyCursor(), NoDropCursor()}) {
    cursors.push_back(cursor.pixmap().toImage());
  }
  ExpectPairwiseDistinct(patterns, "pattern");
  ExpectPairwiseDistinct(commands, "command");
  ExpectPairwiseDistinct(formats, "format");
  ExpectPairwiseDistinct(cursors, "cursor");
}

TEST(PictureLists, NumbersOutsideTheListsGiveNullPictures) {
  // -1 and 24 lie just outside the valid 0..23, as 0 and 7 do for the about box's 1..6 below; the
  // others lie further out.
  for (int index : {-1, kImageListCount, 1000}) EXPECT_TRUE(PatternImage(index).isNull()) << index;
  for (int number : {0, 7, -3}) EXPECT_TRUE(AboutPicture(number).isNull()) << number;
}

TEST(SplashAnimation, FramesFormALoopOfChangingPictures) {
  const QList<QPixmap> frames = SplashAnimationFrames();
  ASSERT_GE(frames.size(), 2);
  for (qsizetype i = 0; i < frames.size(); ++i) {
    // The remainder pairs the last frame with the first, because the animation starts over there.
    // A list of one frame would be compared with itself, hence the check for two above.
    const QImage next = frames[(i + 1) % frames.size()].toImage();
    EXPECT_NE(frames[i].toImage(), next) << "frame " << i << " repeats in the next";
  }
  // The limits allow from 2 to 25 frames a second.
  EXPECT_GE(SplashFrameMilliseconds(), 40);
  EXPECT_LE(SplashFrameMilliseconds(), 500);
}

// The JPEG pictures must come from the compiled-in files, not from the
// stand-in shown when a file cannot be read.
TEST(CompiledInPhotos, EachDecodesAtItsSizeAndIsWhatTheWindowsShow) {
  for (const TPhotoFile& file : kPhotoFiles) {
    SCOPED_TRACE(file.name);
    const QByteArray bytes = PhotoBytes(file.name);
    ASSERT_FALSE(bytes.isEmpty());
    const QImage image = DecodeJpeg(bytes);
    EXPECT_EQ(image.size(), QSize(file.width, file.height));
  }
  // Goes through a pixmap and back like the pictures it is compared with, since images of
  // different pixel formats are unequal even when they look alike.
  const auto decoded = [](int index) {
    return QPixmap::fromImage(DecodeJpeg(PhotoBytes(kPhotoFiles[index].name))).toImage();
  };
  EXPECT_EQ(SplashTopPicture().toImage(), decoded(0));
  EXPECT_EQ(SplashSecondPicture().toImage(), decoded(1));
  // Files 0 and 1 belong to the splash window, so Image1 is file 2 and Image6 is file 7.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(AboutPicture(n).toImage(), decoded(n + 1)) << "Image" << n;
  const QList<QPixmap> frames = SplashAnimationFrames();
  // The loop below indexes the list, so a wrong count has to stop the test first.
  ASSERT_EQ(frames.size(), kSplashFrameCount);
  for (int i = 0; i < kSplashFrameCount; ++i) EXPECT_EQ(frames[i].toImage(), decoded(kFirstSplashFrame + i));
}

// The largest difference between the 4 x 4 block averages of two pictures
// of one size: film grain and JPEG's losses average out, a changed shape
// does not.
int LargestBlockDifference(const QImage& a, const QImage& b) {
  // Both pictures must have the same size, because the loops run over the size of the first and
  // read both. Rows and columns left over after the last whole block are not compared: of 173 rows
  // the last one is skipped.
  constexpr int kBlock = 4;
  int largest = 0;
  for (int by = 0; by + kBlock <= a.height(); by += kBlock) {
    for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock) {
      int sum[2][3] = {};
      for (int y = by; y < by + kBlock; ++y) {
        for (int x = bx; x < bx + kBlock; ++x) {
          const QRgb pa = a.pixel(x, y);
          const QRgb pb = b.pixel(x, y);
          sum[0][0] += qRed(pa), sum[0][1] += qGreen(pa), sum[0][2] += qBlue(pa);
          sum[1][0] += qRed(pb), sum[1][1] += qGreen(pb), sum[1][2] += qBlue(pb);
        }
      }
      for (int c = 0; c < 3; ++c) {
        // Divides the difference of the sums, not each sum, by the 16 pixels: red sums of 2000 and
        // 1480 differ by 520, which gives 32. One channel of one block is enough to raise the
        // result.
        largest = std::max(largest, std::abs(sum[0][c] - sum[1][c]) / (kBlock * kBlock));
      }
    }
  }
  return largest;
}

// The committed files are the generator's output: a scene changed without
// running make_photos again shows here.
TEST(CompiledInPhotos, AreWhatTheGeneratorPaints) {
  constexpr int kSameScene = 32;  // JPEG at quality 90 stays below 15
  for (size_t i = 0; i < kPhotoFiles.size(); ++i) {
    SCOPED_TRACE(kPhotoFiles[i].name);
    const QImage committed =
        DecodeJpeg(PhotoBytes(kPhotoFiles[i].name)).convertToFormat(QImage::Format_RGB32);
    const QImage painted = scenes::PaintPhotoFile(i).convertToFormat(QImage::Format_RGB32);
    // LargestBlockDifference relies on equal sizes, so a mismatch must end the test before it is
    // called.
    ASSERT_EQ(committed.size(), painted.size());
    EXPECT_LT(LargestBlockDifference(committed, painted), kSameScene);
  }
  // Neighbouring frames of the wing beat are told apart by the same measure.
  const auto frame = [](int n) { return scenes::PaintPhotoFile(kFirstSplashFrame + n); };
  // Proves that the limit is fine enough: a measure too coarse to notice a moved wing would also
  // let a changed scene through above.
  EXPECT_GE(LargestBlockDifference(frame(0), frame(1)), kSameScene);
  EXPECT_TRUE(scenes::PaintPhotoFile(kPhotoFiles.size()).isNull());
}

TEST(DragCursors, HotSpotIsThePointersTip) {
  for (const QCursor& cursor : {DragCursor(), CopyCursor(), NoDropCursor()}) {
    EXPECT_EQ(cursor.hotSpot(), QPoint(1, 1));
    // The hot spot must lie on a visible pixel, or the pointer would seem to act beside its tip.
    EXPECT_GT(qAlpha(cursor.pixmap().toImage().pixel(cursor.hotSpot())), 128);
  }
}

// Lays pictures out in rows on a light grey ground, each enlarged, for a
// person to judge the set as a whole.
class TContactSheet {
 public:
  // The height is only working room, which Finish cuts to the rows in use; what is placed below it
  // is clipped.
  explicit TContactSheet(int width) : sheet_(width, 2400, QImage::Format_RGB32) {
    sheet_.fill(QColor(0xe8, 0xe8, 0xe8));
  }
  void Add(const QPixmap& pixmap, int scale) {
    const QSize size = pixmap.size() * scale;
    // Wraps before drawing when the picture would cross the right edge. At double size the top
    // picture is 728 wide and fits on 760 after the gap of 8; nothing more fits beside it.
    if (x_ + size.width() > sheet_.width()) NewRow();
    QPainter painter(&sheet_);
    painter.drawPixmap(QRect(QPoint(x_, y_), size), pixmap);
    x_ += size.width() + kGap;
    row_height_ = std::max(row_height_, size.height());
  }
  // The tallest picture of the row decides how far down the next one starts. On an empty row this
  // still moves down by one gap.
  void NewRow() {
    x_ = kGap;
    y_ += row_height_ + kGap;
    row_height_ = 0;
  }
  QPixmap Finish() {
    // Closes the last row first, so that y_ lies one gap below it and the cut keeps all of it: a
    // single row 346 high gives a sheet of 362.
    NewRow();
    return QPixmap::fromImage(sheet_.copy(0, 0, sheet_.width(), y_));
  }

 private:
  static constexpr int kGap = 8;
  QImage sheet_;
  int x_ = kGap;
  int y_ = kGap;
  int row_height_ = 0;
};

QString SaveSheet(TContactSheet& sheet, const QString& name) {
  // The screenshot helper takes a widget, so the sheet is shown in a label of exactly its size.
  QLabel label;
  const QPixmap pixmap = sheet.Finish();
  label.setPixmap(pixmap);
  label.resize(pixmap.size());
  return kestrel::testing::SaveScreenshot(label, name);
}

void ExpectSaved(const QString& path) {
  // Without the variable no directory was asked for, and an empty path is no failure.
  if (std::getenv("KESTREL_SCREENSHOT_DIR") != nullptr) {
    EXPECT_FALSE(path.isEmpty());
  }
}

TEST(ContactSheet, AllPicturesRenderedForReview) {
  TContactSheet photos(760);
  photos.Add(SplashTopPicture(), 2);
  photos.NewRow();
  photos.Add(SplashSecondPicture(), 2);
  photos.Add(AboutPicture(1), 2);
  photos.Add(AboutPicture(2), 2);
  photos.Add(AboutPicture(3), 2);
  photos.NewRow();
  for (int n = 4; n <= 6; ++n) photos.Add(AboutPicture(n), 2);
  photos.NewRow();
  for (const QPixmap& frame : SplashAnimationFrames()) photos.Add(frame, 1);
  ExpectSaved(SaveSheet(photos, QStringLiteral("pictures_photos")));

  // Enlarged four times, a 16 pixel picture takes 64 and a gap, so 11 fit in a row and the 24
  // status pictures fill three.
  TContactSheet small(800);
  for (int i = 0; i < kImageListCount; ++i) small.Add(PatternImage(i), 4);
  small.NewRow();
  for (int i = 0; i <= static_cast<int>(TCommandPicture::kEmail); ++i) {
    small.Add(CommandPicture(static_cast<TCommandPicture>(i)), 4);
  }
  small.NewRow();
  for (int i = 0; i <= static_cast<int>(TFormatPicture::kWordWrap); ++i) {
    small.Add(FormatPicture(static_cast<TFormatPicture>(i)), 4);
  }
  small.NewRow();
  for (const QCursor& cursor : {DragCursor(), CopyCursor(), NoDropCursor()}) small.Add(cursor.pixmap(), 3);
  for (int size : {16, 32, 48, 128}) small.Add(WindowIcon().pixmap(size, size), 1);
  small.NewRow();
  // The same pictures follow at their real size, where a shape that is clear when enlarged may be
  // hard to read.
  for (int i = 0; i < kImageListCount; ++i) small.Add(PatternImage(i), 1);
  small.NewRow();
  for (int i = 0; i <= static_cast<int>(TCommandPicture::kEmail); ++i) {
    small.Add(CommandPicture(static_cast<TCommandPicture>(i)), 1);
  }
  small.NewRow();
  for (int i = 0; i <= static_cast<int>(TFormatPicture::kWordWrap); ++i) {
    small.Add(FormatPicture(static_cast<TFormatPicture>(i)), 1);
  }
  ExpectSaved(SaveSheet(small, QStringLiteral("pictures_small")));
}

}  // namespace
}  // namespace kestrel::resources
