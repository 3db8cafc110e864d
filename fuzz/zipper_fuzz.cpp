// Fuzz target for TZipper: any bytes as a container must unpack or fail with
// one of the container's errors, alike whether the member is decoded whole
// or piece by piece; any bytes packed as a member must unpack to themselves.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "base/memory_stream.h"
#include "content/zip_errors.h"
#include "content/zipper.h"

namespace {

using kestrel::base::TMemoryStream;
using kestrel::content::EZipError;
using kestrel::content::TZipper;

void CheckPercent(int percent, int& last) {
  if (percent < 0 || percent > 100) std::abort();
  last = percent;
}

void ReadAsContainer(std::span<const uint8_t> bytes) {
  TZipper zipper;
  int last = 0;
  zipper.OnFilePercentDone = [&](int percent) { CheckPercent(percent, last); };
  zipper.UseArchiveStream(std::make_unique<TMemoryStream>(bytes));
  TMemoryStream out;
  try {
    const int count = zipper.UnpackMember(out, "Test.ddd");
    if (count < 0 || static_cast<size_t>(count) > zipper.Directory().size()) std::abort();
    // The directory is kept: a second unpack gives the same count.
    TMemoryStream again;
    if (zipper.UnpackMember(again, "Test.ddd") != count) std::abort();
  } catch (const EZipError&) {
  }
}

// A plain stream as destination, which the zipper fills piece by piece.
class TPieceStream final : public kestrel::base::TStream {
 public:
  size_t Read(void* buffer, size_t count) override { return inner_.Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override { return inner_.Write(buffer, count); }
  int64_t Seek(int64_t offset, kestrel::base::TSeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  int64_t Size() const override { return inner_.Size(); }
  void SetSize(int64_t size) override { inner_.SetSize(size); }
  std::span<const uint8_t> Bytes() const { return inner_.Bytes(); }

 private:
  TMemoryStream inner_;
};

// The count, or the error's message: what a reader of the container sees.
std::string Outcome(std::span<const uint8_t> bytes, bool whole, std::span<const uint8_t>* text,
                    TMemoryStream& memory, TPieceStream& pieces) {
  TZipper zipper;
  zipper.UseArchiveBytes(bytes);
  try {
    const int count =
        zipper.UnpackMember(whole ? static_cast<kestrel::base::TStream&>(memory) : pieces, "Test.ddd");
    *text = whole ? memory.Bytes() : pieces.Bytes();
    return std::to_string(count);
  } catch (const EZipError& error) {
    return error.what();
  }
}

// A member held whole in memory is decoded in one call, others piece by
// piece: both must count the same members, raise the same error, and give
// the same text when a member counted.
void SameOutcomeWholeAndInPieces(std::span<const uint8_t> bytes) {
  TMemoryStream memory;
  TPieceStream pieces;
  std::span<const uint8_t> whole_text;
  std::span<const uint8_t> piece_text;
  const std::string whole = Outcome(bytes, true, &whole_text, memory, pieces);
  const std::string piecewise = Outcome(bytes, false, &piece_text, memory, pieces);
  if (whole != piecewise) std::abort();
  if (whole == "1" && !std::equal(whole_text.begin(), whole_text.end(), piece_text.begin(), piece_text.end()))
    std::abort();
}

void PackAndUnpack(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  TZipper zipper;
  zipper.SetPackLevel(bytes[0] % 10);
  zipper.UseArchiveStream(std::make_unique<TMemoryStream>());
  TMemoryStream source(bytes.subspan(1));
  if (zipper.PackMember(source, "Test.ddd") != 1) std::abort();
  const auto container = zipper.ArchiveStream()->Bytes();
  if (container.size() != zipper.Directory().at(0).compressed_size + 114u) std::abort();

  TZipper reader;
  reader.UseArchiveStream(std::make_unique<TMemoryStream>(container));
  TMemoryStream out;
  if (reader.UnpackMember(out, "TEST.DDD") != 1) std::abort();
  const auto back = out.Bytes();
  const auto original = bytes.subspan(1);
  if (!std::equal(back.begin(), back.end(), original.begin(), original.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  ReadAsContainer(bytes);
  SameOutcomeWholeAndInPieces(bytes);
  PackAndUnpack(bytes);
  return 0;
}
