// The editor's pictures: window icon, splash and about box pictures, the two
// 24-picture image lists of the main window, the formatting bar's button
// pictures and the tree's drag cursors. Every picture is drawn for this
// project and compiled in; the JPEG pictures are decoded with libjpeg.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QPixmap>

namespace kestrel::resources {

// Both image lists hold this many pictures of kImageSize by kImageSize pixels.
inline constexpr int kImageListCount = 24;
inline constexpr int kImageSize = 16;

QIcon WindowIcon();

// The splash window: the picture across the top (364 x 173), the second
// picture (200 x 80) and the frames of the animation (130 x 75) with the
// time each frame stays.
QPixmap SplashTopPicture();
QPixmap SplashSecondPicture();
QList<QPixmap> SplashAnimationFrames();
int SplashFrameMilliseconds();

// The about box's pictures, by the number of their control (Image1 ...
// Image6): Image1 the logo (80 x 80), Image2 and Image3 the two alternating
// pictures (48 x 48), Image4 to Image6 the credits pictures (96 x 72). Another
// number gives a null pixmap.
QPixmap AboutPicture(int image_number);

// `PatternImages`: the status pictures, index = status code (0 open book,
// 1 blue closed book, 2 grey closed book, 17 the green "new" badge, 15 and 16
// the import and export folders).
// An index outside 0..23 gives a null pixmap.
QPixmap PatternImage(int index);

// `ImageList1`: the pictures of the main window's file, help and edit commands.
enum class TCommandPicture {
  kNew,
  kOpen,
  kSave,
  kSaveAs,
  kPrint,
  kPrintSetup,
  kExit,
  kCut,
  kCopy,
  kPaste,
  kUndo,
  kBold,
  kItalic,
  kUnderline,
  kHelp,
  kHelpIndex,
  kAbout,
  kEmail,
};
QPixmap CommandPicture(TCommandPicture picture);

// The formatting bar's buttons.
enum class TFormatPicture {
  kLoad,
  kSave,
  kPrint,
  kCut,
  kCopy,
  kPaste,
  kUndo,
  kBold,
  kUnderline,
  kItalic,
  kAlignLeft,
  kAlignCenter,
  kAlignRight,
  kBullets,
  kFontColor,
  kHighlight,
  kFontIncrease,
  kFontDecrease,
  kWordWrap,
};
QPixmap FormatPicture(TFormatPicture picture);

// Cursors of the tree's drag and drop: moving, copying (Ctrl held), refused.
QCursor DragCursor();
QCursor CopyCursor();
QCursor NoDropCursor();

}  // namespace kestrel::resources
