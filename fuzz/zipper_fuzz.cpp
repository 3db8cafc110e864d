// Fuzz target for TZipper: any bytes as a container must unpack or fail with
// one of the container's errors; any bytes packed as a member must unpack to
// themselves.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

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
  PackAndUnpack(bytes);
  return 0;
}
