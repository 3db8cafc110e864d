// Letter case and word characters of the search, on UTF-16 code units.
//
// Folding maps a capital to its small letter for ASCII, Latin-1, Latin
// Extended-A (the accented letters Windows-1252 and most European texts
// use), Greek and Cyrillic; every other unit stays as it is. Each letter
// folds to one unit, so a folded text keeps the offsets of the original.
#pragma once

namespace kestrel::search {

char16_t FoldNonAscii(char16_t c);

inline char16_t FoldCase(char16_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 0x20) : c;
  return FoldNonAscii(c);
}

// Letters, digits and '_': what a whole-word match must not touch on
// either side.
bool IsWordUnit(char16_t c);

}  // namespace kestrel::search
