// WriteRtf: a TDocument as RTF, in the form the Windows rich-text control
// writes it, so that stored pages read the same there:
//
//   {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset0 Arial;}...}CRLF
//   {\colortbl ;\red255\green0\blue0;...}CRLF          (only when colours are used)
//   \viewkind4\uc1\pard ... text\par CRLF  per paragraph
//   }CRLF
//
// Fonts and colours are numbered in order of first use. A paragraph starts
// with \pard and its properties when they differ from the paragraph before.
// A bullet paragraph carries {\pntext\fS\'B7\tab} and, at its \pard,
// {\*\pn\pnlvlblt\pnfS\pnindent0{\pntxtb\'B7}}, S being the Symbol font.
// Text: ASCII as it is (\\ \{ \} escaped), other Windows-1252 characters as
// \'hh, the rest as \uN? (one fallback character, UTF-16 units, signed).
// Pictures: {\pict\pngblip (or \jpegblip)\picwN\pichN\picwgoalN\pichgoalN
// [\picscalexN\picscaleyN] hex, 64 bytes a line}. Kept groups as they were
// read. Runs of a field's result: {\field{\*\fldinst ...}{\fldrslt runs}}.
// Tables, each row: \trowd\trgaphN\trleftN row words, per cell its merge
// words, other words and \cellxN; then per cell its paragraphs, each
// \pard\intbl ..., the last ending with \cell, the others with \par; \row.
#pragma once

#include <string>

#include "content/rtf/rtf_document.h"

namespace kestrel::content::rtf {

// The font of runs without a name when the document names none at all.
inline constexpr const char* kFallbackFontName = "Arial";

std::string WriteRtf(const TDocument& document);

}  // namespace kestrel::content::rtf
