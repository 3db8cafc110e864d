// ReadRtf: reads an RTF stream into a TDocument.
//
// Read: the font table (\fN names), the colour table (\redN\greenN\blueN;),
// character formatting (\plain \fN \fsN \b \i \ul \ulnone \cfN \highlightN
// \cbN), paragraph formatting (\pard \ql \qc \qr \qj \fiN \liN \riN \txN),
// bullets ({\*\pn...\pnlvlblt...} with its {\pntext ...}), \tab \line \par,
// \uN with \ucN fallback characters, \'hh and raw bytes in Windows-1252.
// Skipped: {\*\...} destinations and the known ones that hold no text
// (stylesheet, info, pict, header, ...). Table cells (\cell) end paragraphs.
// Other control words are ignored.
//
// Malformed structure is read as far as it goes: groups left open at the end
// are closed, text after the last closing brace is ignored. Limits that guard
// memory and stack raise ERtfError: the stream size (kMaxStreamBytes), the
// group nesting (kMaxGroupDepth), the model's size (kMaxElements) and the
// tokenizer's limits.
#pragma once

#include <cstddef>
#include <string_view>

#include "content/rtf/rtf_document.h"

namespace kestrel::rtf {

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

// Throws ERtfError when `bytes` is not RTF or breaks a limit.
TDocument ReadRtf(std::string_view bytes);

}  // namespace kestrel::rtf
