// The colours every picture of the editor is drawn with, so that icons,
// cursors, splash and about pictures read as one set: a dark slate outline,
// warm paper, the kestrel's rust, sky blue, stone grey and leaf green.
#pragma once

#include <QRgb>

namespace kestrel::resources::palette {

inline constexpr QRgb kInk = 0xff2f3b52;         // outlines and letters
inline constexpr QRgb kPaper = 0xfffffcf4;       // pages
inline constexpr QRgb kPaperShade = 0xffe4dccb;  // folds, page edges
inline constexpr QRgb kLine = 0xff93a6c2;        // text lines on a page
inline constexpr QRgb kSky = 0xff3b78c4;         // blue book, arrows, help
inline constexpr QRgb kSkyLight = 0xff86b2e6;
inline constexpr QRgb kStone = 0xff8d96a1;  // grey book
inline constexpr QRgb kStoneLight = 0xffc3c9d0;
inline constexpr QRgb kLeaf = 0xff3f9b4a;  // "new", plus badges
inline constexpr QRgb kLeafLight = 0xff8fd18a;
inline constexpr QRgb kRust = 0xffc2622e;  // the kestrel, the emblem
inline constexpr QRgb kRustLight = 0xffe99a5c;
inline constexpr QRgb kAmber = 0xffecb94f;  // folders
inline constexpr QRgb kAmberDark = 0xffc48a26;
inline constexpr QRgb kRed = 0xffcc3b33;   // delete, refused
inline constexpr QRgb kGold = 0xfff2c440;  // stars, highlights

}  // namespace kestrel::resources::palette
