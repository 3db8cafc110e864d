// Deterministic sample data for the container's tests and benchmark: rich
// text as the Tutor page saves it (font and colour tables, paragraphs of
// words with bold, italic, colour and escaped accented letters, indented
// lists and code lines), and incompressible bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::testing {

class TSampleRandom {
 public:
  explicit TSampleRandom(uint32_t seed) : state_(seed * 2654435761u + 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint32_t state_;
};

inline std::vector<uint8_t> RtfSample(size_t size, uint32_t seed = 1) {
  static constexpr std::array<const char*, 48> kWords = {
      "the",    "topic",   "tree",    "record",       "index",
      "key",    "parent",  "folder",  "table",        "engine",
      "blob",   "block",   "page",    "cache",        "field",
      "memo",   "Tutor",   "Example", "Notes",        "knowledge",
      "base",   "update",  "export",  "import",       "merge",
      "cursor", "filter",  "search",  "locate",       "sequence",
      "status", "caption", "f\\'fcr", "\\'c4nderung", "Gr\\'f6\\'dfe",
      "und",    "mit",     "oder",    "wenn",         "dann",
      "a",      "of",      "to",      "in",           "is",
      "with",   "when",    "every"};
  TSampleRandom random(seed);
  std::string text =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
      "{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
      "{\\colortbl ;\\red0\\green0\\blue255;\\red192\\green0\\blue0;}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  while (text.size() + 1 < size) {
    const uint32_t kind = random.Below(10);
    if (kind == 0) {
      text += "\\pard\\li720\\tx1440\\f1\\fs18 ";
      for (uint32_t i = 0, n = 3 + random.Below(6); i < n; ++i) {
        text += "Table.FieldByName('";
        text += kWords[random.Below(kWords.size())];
        text += "').AsInteger := " + std::to_string(random.Below(100000)) + ";\\par\r\n";
      }
      text += "\\pard\\f0\\fs20 ";
    } else if (kind == 1) {
      text += "\\pard{\\pntext\\f0 " + std::to_string(1 + random.Below(9)) + ".\\tab}\\fi-360\\li720 ";
    }
    for (uint32_t i = 0, n = 8 + random.Below(40); i < n; ++i) {
      const uint32_t style = random.Below(24);
      const char* word = kWords[random.Below(kWords.size())];
      if (style == 0)
        text += std::string("\\b ") + word + "\\b0";
      else if (style == 1)
        text += std::string("\\i ") + word + "\\i0";
      else if (style == 2)
        text += std::string("\\cf") + std::to_string(1 + random.Below(2)) + " " + word + "\\cf0";
      else
        text += word;
      text += random.Below(12) == 0 ? ", " : " ";
    }
    text += ".\\par\r\n";
  }
  text.resize(size > 0 ? size - 1 : 0);
  // A cut inside a control word or an escape ("\\'f") would leave RTF no
  // reader takes: blanks take its place, so the size stays exact.
  const size_t backslash = text.rfind('\\');
  if (backslash != std::string::npos && text.find(' ', backslash) == std::string::npos &&
      text.size() - backslash <= 16) {
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(backslash), text.end(), ' ');
  }
  if (size > 0) text += '}';
  return {text.begin(), text.end()};
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7) {
  TSampleRandom random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next() >> 24);
  return bytes;
}

}  // namespace kestrel::testing
