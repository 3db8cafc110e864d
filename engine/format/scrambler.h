// The byte scrambler of encrypted tables.
//
// Two registers k1 and k2 start from a seed pair at the beginning of every
// run; each byte b becomes b ^ k1 ^ k2, then k1 counts up and k2 counts down
// (both mod 256). The routine is its own inverse. The two seed pairs are part
// of the file format: tables scrambled with other values cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::engine {

struct TScrambleSeeds {
  uint8_t k1;
  uint8_t k2;
};

// Records, field definitions and the blob file.
inline constexpr TScrambleSeeds kDataSeeds{0x5A, 0xC3};
// The description and password characters of the data-file header.
inline constexpr TScrambleSeeds kHeaderSeeds{0x3D, 0x91};

inline void Scramble(uint8_t* bytes, size_t count, TScrambleSeeds seeds) {
  uint8_t k1 = seeds.k1;
  uint8_t k2 = seeds.k2;
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= static_cast<uint8_t>(k1 ^ k2);
    ++k1;
    --k2;
  }
}

}  // namespace kestrel::engine
