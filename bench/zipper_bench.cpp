// TZipper against raw zlib on rich texts of 1 KB to 1 MB at level 6.
//   pack:   PackMember into a fresh archive (time stamp, CRC-32, headers) by
//           one TZipper, as the editor's one Zipper packs text after text,
//           against raw deflate of the same bytes into a buffer of deflateBound.
//   unpack: the editor's whole unpack (archive stream from the container's
//           bytes, UnpackMember into a fresh stream with CRC-32 check)
//           against raw inflate of the member data into a buffer of its size
//           followed by the CRC-32 of the output, which no reader of a
//           container may skip; the row "inflate only" shows the same run
//           against inflate without the CRC-32.
// `--n N` sets the operations for the 1 KB text; larger texts run
// proportionally fewer (at least 3).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/memory_stream.h"
#include "bench/bench_report.h"
#include "content/testing/rtf_sample.h"
#include "content/zipper.h"

namespace {

using kestrel::base::TMemoryStream;
using kestrel::content::TZipper;
using TBytes = std::vector<uint8_t>;

constexpr int kLevel = 6;

TBytes RawDeflate(const TBytes& input) {
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  TBytes out(deflateBound(&z, input.size()));
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TBytes RawInflate(const uint8_t* data, size_t size, size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) std::abort();
  TBytes out(expected);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&z);
  return out;
}

TBytes PackWithZipper(TZipper& zipper, TMemoryStream& source) {
  zipper.UseArchiveStream(std::make_unique<TMemoryStream>());
  zipper.SetPackLevel(kLevel);
  zipper.PackMember(source, "Test.ddd");
  const auto bytes = zipper.ArchiveStream()->Bytes();
  TBytes copy(bytes.begin(), bytes.end());
  zipper.CloseArchive();
  return copy;
}

size_t UnpackWithZipper(const TBytes& container, TMemoryStream& destination) {
  TZipper zipper;
  zipper.UseArchiveStream(std::make_unique<TMemoryStream>(container));
  return static_cast<size_t>(zipper.UnpackMember(destination, "Test.ddd"));
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::bench::TBenchReport report("TZipper, rich text at level 6", "raw zlib", argc, argv, 2000);
  volatile size_t sink = 0;
  for (const size_t size : {size_t{1} << 10, size_t{10} << 10, size_t{100} << 10, size_t{1} << 20}) {
    const TBytes text = kestrel::testing::RtfSample(size);
    const int64_t n = std::max<int64_t>(3, report.N() * 1024 / static_cast<int64_t>(size));
    const std::string label = size < (size_t{1} << 20) ? std::to_string(size >> 10) + " KB" : "1 MB";

    TMemoryStream source(text);
    TZipper packer;
    const TBytes container = PackWithZipper(packer, source);
    const TBytes deflated = RawDeflate(text);
    TMemoryStream check;
    if (UnpackWithZipper(container, check) != 1 || check.Size() != static_cast<int64_t>(text.size()))
      std::abort();
    std::printf("# %s: container %zu bytes, raw deflate %zu bytes\n", label.c_str(), container.size(),
                deflated.size());

    const double pack =
        kestrel::bench::TimePerOp(n, [&] { sink = sink + PackWithZipper(packer, source).size(); });
    const double deflate = kestrel::bench::TimePerOp(n, [&] { sink = sink + RawDeflate(text).size(); });
    report.Add({"pack " + label, n, pack, deflate});

    const double unpack = kestrel::bench::TimePerOp(n, [&] {
      TMemoryStream destination;
      sink = sink + UnpackWithZipper(container, destination) + static_cast<size_t>(destination.Size());
    });
    const double inflate_crc = kestrel::bench::TimePerOp(n, [&] {
      const TBytes out = RawInflate(deflated.data(), deflated.size(), text.size());
      sink = sink + crc32(0, out.data(), static_cast<uInt>(out.size()));
    });
    report.Add({"unpack " + label, n, unpack, inflate_crc});
    const double inflate = kestrel::bench::TimePerOp(
        n, [&] { sink = sink + RawInflate(deflated.data(), deflated.size(), text.size()).size(); });
    report.Add({"unpack " + label + ", inflate only", n, unpack, inflate});
  }
  return report.Finish();
}
