// Opens arbitrary bytes as an in-memory blob file and walks chains from a few
// offsets with a few owners, reading, rewriting and freeing them. Damaged
// input must end in an engine error, never in a crash or a read out of bounds.
//
// Byte 17 of the header is ignored by the reader, so it chooses the setting:
// bits 0-1 the block size (64, 128, 512 or 1024), bit 2 encryption.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/blob/blob_file.h"
#include "engine/errors/engine_error.h"

namespace {

using kestrel::engine::EEngineError;
using kestrel::engine::TBlobBuffer;
using kestrel::engine::TBlobFile;
using kestrel::engine::TBlobFileHost;
using kestrel::engine::TBlobMode;
using kestrel::engine::TFieldDef;
using kestrel::engine::TFileHandler;
using kestrel::engine::TFileSession;

class TQuietHost : public TBlobFileHost {
 public:
  bool PrepareUncachedRead() override { return false; }
  bool StrictChangeDetection() const override { return false; }
};

void Walk(TBlobFile& file, uint32_t first_block, uint32_t owner, TBlobMode mode, bool empty_it) {
  TFieldDef memo;
  memo.number = 1;
  memo.type = kestrel::engine::kTypeBlob;
  memo.stored_length = 4;
  memo.offset = 9;
  uint8_t record[16] = {};
  record[memo.offset] = 1;
  kestrel::base::PutLE32(record + memo.offset + 1, first_block);
  try {
    TBlobBuffer& blob = file.OpenBlob(record, memo, owner, mode);
    uint8_t probe[64];
    blob.Read(blob.Size() / 2, sizeof probe, probe);
    if (mode == TBlobMode::Write) {
      blob.Truncate(empty_it ? 0 : blob.Size() / 2 + 1);
      file.WriteOpenBlobs(record, owner);
      file.FlushAll(false);
    }
  } catch (const EEngineError&) {
  }
  file.ReleaseAllBlobs();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint32_t kBlockSizes[] = {64, 128, 512, 1024};
  const uint8_t setting = size > 17 ? data[17] : 0;
  const uint32_t block_size = kBlockSizes[setting & 3];

  TFileSession session;
  TQuietHost host;
  try {
    TFileHandler raw(session);
    raw.SetInMemory(true);
    raw.SetExclusive(true);
    raw.SetFileName("fuzz.BLB");
    raw.Create();
    if (size > 0) raw.WriteAt(0, data, size);
    raw.Close();

    TBlobFile file(session, host);
    file.SetInMemory(true);
    file.Configure(block_size, (setting & 4) != 0);
    file.SetFileName("fuzz.BLB");
    file.OpenBlobFile();
    // Chains from the first blocks, from an offset named by the input, and
    // from the free chain's head, with the owners the blocks claim and others.
    // Rewriting appends at the end of blocks; keep that near the input's size.
    const bool writable = file.EndOfBlocks() <= size + 64 * 1024;
    std::vector<uint32_t> starts = {512, 512 + block_size, file.FirstFreeBlock()};
    if (size >= 24) starts.push_back(kestrel::base::GetLE32(data + 20));
    for (const uint32_t start : starts) {
      for (const uint32_t owner : {0u, 1u, 7u}) {
        Walk(file, start, owner, TBlobMode::Read, false);
        if (writable) Walk(file, start, owner, TBlobMode::Write, owner == 7);
      }
    }
    file.CloseBlobFile();
  } catch (const EEngineError&) {
  }
  return 0;
}
