// ReadRtf: reads an RTF stream into a TDocument.
//
// Read: pictures ({\pict ...} PNG and JPEG as TPicture, also the first
// picture of a drawing {\shp{\*\shpinst ...}} or {\*\shppict ...}; other
// kinds kept), tables (\trowd \cellxN \clmgf \clmrg \clvmgf \clvmrg \intbl
// \cell \row, other definition words kept as read), field results with
// their instruction, and kept as read where they stand: \object, \footnote,
// \annotation and unknown {\*\...} groups of the text. A group opens a
// picture, drawing or kept group only with its first word. Also read: the
// font table (\fN names), the colour table (\redN\greenN\blueN;), character
// formatting (\plain \fN \fsN \b \i \ul \ulnone \cfN \highlightN \cbN),
// paragraph formatting (\pard \ql \qc \qr \qj \fiN \liN \riN \txN),
// bullets ({\*\pn...\pnlvlblt...} with its {\pntext ...}), \tab \line \par,
// \uN with \ucN fallback characters, \'hh and raw bytes in Windows-1252.
// Skipped: {\*\...} groups in front of the text (the document's properties)
// and the known destinations that hold no text (stylesheet, info, header,
// ...); of these, headers and footers are said in the notices. Tables in
// cells become paragraphs of their cell. Other control words are ignored.
//
// Malformed structure is read as far as it goes: groups left open at the end
// are closed (a kept one gets the braces it lacks), text after the last
// closing brace is ignored. Limits that guard memory and stack raise
// ERtfError: the stream size (kMaxStreamBytes), the group nesting
// (kMaxGroupDepth), the model's size (kMaxElements), a picture's data
// (kMaxPictureBytes) and the tokenizer's limits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "content/rtf/rtf_document.h"

namespace kestrel::content::rtf {

inline constexpr size_t kMaxStreamBytes = 32u << 20;
inline constexpr size_t kMaxGroupDepth = 200;
// Paragraphs and runs together: bounds the model's memory for a stream that
// changes the format at every character.
inline constexpr size_t kMaxElements = size_t{1} << 20;
// Tab stops kept per paragraph; further \tx are ignored.
inline constexpr size_t kMaxTabStops = 64;
// Indents are clamped to 22 inches either way, sizes to 1..1638 points.
inline constexpr int kMaxIndentTwips = 22 * 1440;
inline constexpr int kMaxHalfPoints = 3276;

// True when `bytes` starts as RTF ("{\rtf"); anything else is plain text.
bool LooksLikeRtf(std::string_view bytes);

// A picture's data: larger ones make the stream unreadable, so that nothing
// is stored without them.
inline constexpr size_t kMaxPictureBytes = 16u << 20;
// Picture sizes (\picw, \picwgoal, ...) are clamped to 22 inches or pixels
// counted alike, scales to 1..1000 percent.
inline constexpr int kMaxPictureTwips = kMaxIndentTwips;
inline constexpr int kMaxPictureScale = 1000;
// The size of the box shown for a kept picture or cell that gives none.
inline constexpr int kDefaultBoxTwips = 1440;
// Cell definitions kept per row, and the bytes of definition words kept per
// row or cell.
inline constexpr size_t kMaxCellsPerRow = 64;
inline constexpr size_t kMaxPropertyBytes = 4096;

// Throws ERtfError when `bytes` is not RTF or breaks a limit. `notices`, when
// given, receives one line for each kind of thing the model could not keep.
TDocument ReadRtf(std::string_view bytes, std::vector<std::string>* notices = nullptr);

}  // namespace kestrel::content::rtf
