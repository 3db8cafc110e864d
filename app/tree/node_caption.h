// TNodeCaption: a node's caption as UTF-8 in one heap block, eight bytes in
// the node. A tree of 100,000 nodes keeps 100,000 captions; a QString would
// hold each in UTF-16 behind a 16-byte header, a std::string takes 32 bytes
// in the node and a block of its own beyond 15 bytes anyway.
//
// The block (none for an empty caption):
//   OFFSET  SIZE  DESCRIPTION
//   0       k     the length n in bytes, 7 bits a byte, low bits first;
//                 the high bit of a byte says another byte follows
//   k       n     the caption's bytes, no terminator (a caption may hold
//                 a zero byte)
// Most captions are shorter than 128 bytes and spend one byte on the length.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace kestrel::app::tree {

class TNodeCaption {
 public:
  TNodeCaption() = default;
  explicit TNodeCaption(std::string_view text) { Assign(text); }
  TNodeCaption(const TNodeCaption&) = delete;
  TNodeCaption& operator=(const TNodeCaption&) = delete;

  std::string_view View() const;
  // Replaces the caption; nothing is allocated when `text` is the caption already.
  void Assign(std::string_view text);

 private:
  std::unique_ptr<unsigned char[]> block_;
};

}  // namespace kestrel::app::tree
