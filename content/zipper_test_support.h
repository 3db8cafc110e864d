// Helpers shared by the container's tests: pack bytes into a container,
// unpack a container, and read the fields of the container's three records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/coding.h"
#include "base/memory_stream.h"
#include "content/zipper.h"

namespace kestrel::testing {

using TBytes = std::vector<uint8_t>;

inline std::tm LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

inline content::TZipper::TClock FixedClock(const std::tm& t = LocalTime(2024, 5, 17, 13, 45, 32)) {
  return [t] { return t; };
}

inline TBytes Contents(const base::TMemoryStream& s) { return {s.Bytes().begin(), s.Bytes().end()}; }

inline TBytes Pack(const TBytes& data, int level = 6, std::string_view name = "Test.ddd",
                   content::TZipper::TClock clock = FixedClock()) {
  content::TZipper zipper(std::move(clock));
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>());
  zipper.SetPackLevel(level);
  base::TMemoryStream source(data);
  EXPECT_EQ(zipper.PackMember(source, name), 1);
  return Contents(*zipper.ArchiveStream());
}

struct TUnpacked {
  int count = 0;
  TBytes bytes;
};

// A destination that is not a memory stream, which content::TZipper fills through
// TStream::Write alone.
class TPlainStream final : public base::TStream {
 public:
  size_t Read(void* buffer, size_t count) override { return inner_.Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, base::TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
  int64_t Size() const override { return inner_.Size(); }
  void SetSize(int64_t size) override { inner_.SetSize(size); }
  TBytes Bytes() const { return Contents(inner_); }

 private:
  base::TMemoryStream inner_;
};

enum class TDestination { Memory, Plain };

inline TUnpacked Unpack(const TBytes& container, std::string_view name = "Test.ddd",
                        TDestination kind = TDestination::Memory) {
  content::TZipper zipper;
  zipper.UseArchiveStream(std::make_unique<base::TMemoryStream>(container));
  TUnpacked result;
  if (kind == TDestination::Memory) {
    base::TMemoryStream destination;
    result.count = zipper.UnpackMember(destination, name);
    result.bytes = Contents(destination);
  } else {
    TPlainStream destination;
    result.count = zipper.UnpackMember(destination, name);
    result.bytes = destination.Bytes();
  }
  return result;
}

// Field readers over a container written for an 8-byte name.
inline uint16_t U16(const TBytes& b, size_t offset) { return base::GetLE16(b.data() + offset); }
inline uint32_t U32(const TBytes& b, size_t offset) { return base::GetLE32(b.data() + offset); }
inline void Set16(TBytes& b, size_t offset, uint16_t v) { base::PutLE16(b.data() + offset, v); }
inline void Set32(TBytes& b, size_t offset, uint32_t v) { base::PutLE32(b.data() + offset, v); }

struct TLayout {
  size_t data = 0;     // start of the member data
  size_t central = 0;  // start of the central directory entry
  size_t end = 0;      // start of the end record
};

inline TLayout LayoutOf(const TBytes& container) {
  TLayout l;
  l.data = 30 + U16(container, 26) + U16(container, 28);
  l.central = l.data + U32(container, 18);
  l.end = container.size() - 22;
  return l;
}

}  // namespace kestrel::testing
