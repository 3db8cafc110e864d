// Conversion between the RTF model (content/rtf) and QTextDocument, and the
// paragraph geometry both sides agree on.
//
// Lengths: Qt lays text out in pixels of 96 per inch, so one pixel is 15
// twips and 0.75 points. A bullet paragraph is a block of a QTextList with
// the disc style; Qt draws the marker left of the first line, so the block's
// own first-line indent is kept in a property of its own (kFirstIndentTwips)
// instead of the block's text indent, and the list's indent counts towards
// the left indent.
//
// Pictures are image characters (QTextImageFormat) whose image is a resource
// of the document; what RTF needs of them is kept in properties of their
// format, so a copy of the document keeps them without its resources. A
// picture that does not decode, and every kept group, is a placeholder
// object (placeholder_object.h). Tables are QTextTables whose columns are
// the cell edges of all rows (rows whose edges do not line up are tables of
// their own); a cell holds its RTF definition in properties,
// grid places no RTF cell covers are marked kNotACell. Blocks Qt needs beside
// a table and the model has not are marked kSpacerBlock and dropped while
// empty.
#pragma once

#include <QImage>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <cstdint>
#include <optional>
#include <vector>

#include "content/rtf/rtf_document.h"

namespace kestrel::richbar::richedit {

inline constexpr double kTwipsPerPixel = 15.0;

// Format properties.
enum : int {
  kFirstIndentTwips = QTextFormat::UserProperty + 1,
  kPictureData,   // QByteArray: the PNG or JPEG file
  kPictureKind,   // content::rtf::TPictureKind
  kPictureWidth,  // \picw, \pich, \picwgoal, \pichgoal, \picscalex, \picscaley
  kPictureHeight,
  kPictureGoalWidth,
  kPictureGoalHeight,
  kPictureScaleX,
  kPictureScaleY,
  kKeptRtf,            // QByteArray: a kept group
  kObjectDescription,  // QString: what a placeholder says
  kObjectWidthTwips,
  kObjectHeightTwips,
  kFieldInstruction,  // QByteArray: the field a run is the result of
  kCellRightEdge,     // table cells: \cellx, merges and other words
  kCellHorizontalMerge,
  kCellVerticalMerge,
  kCellProperties,
  kRowLeft,  // a row's definition, on its first cell
  kRowGap,
  kRowProperties,
  kNotACell,
  kSpacerBlock
};

// Pictures larger than this on either side are not decoded: they are kept
// and shown as a placeholder, and a pasted one is refused.
inline constexpr int kMaxPicturePixels = 8192;
// The pixels of all pictures a page shows (256 MiB of image): pictures
// beyond are kept and shown as a placeholder. Their files are small for
// their pixels, so the stream's limit alone bounds no memory.
inline constexpr int64_t kMaxPagePixels = int64_t{64} << 20;

// A paragraph's indents in twips, as RTF counts them: `first` relative to
// `left`, `left` and `right` from the edges.
struct TIndents {
  int first = 0;
  int left = 0;
  int right = 0;
};

TIndents IndentsOf(const QTextBlock& block);
// Sets the indents of the block the cursor is in.
void SetIndents(QTextCursor& cursor, const TIndents& indents);

// Bullets on or off for every paragraph the cursor's selection touches.
void SetBullet(QTextCursor& cursor, bool on);
bool IsBullet(const QTextBlock& block);

// The whole document as the model; formats left unset in the document take
// the document's default font.
content::rtf::TDocument ToModel(const QTextDocument& document);
// Replaces the whole content of `document` with `model`. `notices`, when
// given, gets a line for each kind of picture that could not be shown.
void FromModel(const content::rtf::TDocument& model, QTextDocument& document,
               std::vector<QString>* notices = nullptr);

// The picture's image; a null image, with the reason, when it does not
// decode, is larger than kMaxPicturePixels or, given `pixels_left`, has more
// pixels than are left (which it takes).
QImage DecodePicture(const content::rtf::TPicture& picture, QString* why = nullptr,
                     int64_t* pixels_left = nullptr);
// A picture from the bytes of an image file (PNG and JPEG kept as they are,
// other kinds Qt reads stored as PNG) or from an image, at its size on a
// screen of 96 pixels per inch. None, with the reason, when it cannot be read
// or breaks a limit (kMaxPicturePixels, content::rtf::kMaxPictureBytes).
std::optional<content::rtf::TPicture> PictureFromFile(const QByteArray& bytes, QString* why);
std::optional<content::rtf::TPicture> PictureFromImage(const QImage& image, QString* why);
// What a refused picture is told: the limits.
QString PictureLimitText();
// Inserts the picture at the cursor, in the cursor's character format.
void InsertPicture(QTextCursor& cursor, const content::rtf::TPicture& picture);
// Gives the pictures that came into `document` as a fragment of another the
// images they show.
void AddPictureResources(QTextDocument& document);
// The images of the pictures in `document`, in order, at most `most`.
std::vector<QImage> PictureImages(const QTextDocument& document, size_t most = SIZE_MAX);

}  // namespace kestrel::richbar::richedit
