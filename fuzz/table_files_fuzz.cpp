// Takes arbitrary bytes as one of the three files of a small topic table
// whose other two files are sound, opens it and reads all of it: every
// index walked both ways with its records, every tree checked whole, every
// memo read. Damaged input must end in an engine error, never in a crash, a
// hang or a read out of bounds.
//
// Byte 0 chooses the file the rest of the input replaces: 0 the index file,
// 1 the blob file, 2 the data file. The seed corpus holds the sound files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/access/file_session.h"
#include "engine/blob/blob_file.h"
#include "engine/btree/index_check.h"
#include "engine/cursor/cursor.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/testing/record_table.h"

namespace {

using namespace kestrel::engine;

constexpr const char* kBase = "FUZZ";
constexpr const char* kExtensions[] = {".IDX", ".BLB", ".DAT"};
constexpr int kMaxSteps = 2000;

// The three files of a topic table of 40 records with memos of a few blocks.
const std::array<std::vector<uint8_t>, 3>& SoundFiles() {
  static const std::array<std::vector<uint8_t>, 3> files = [] {
    TFileSession session;
    kestrel::testing::CreateTopicTable(session, kBase, true, true);
    TDataFile table(session);
    table.SetFileName(kBase);
    table.SetInMemory(true);
    table.SetExclusive(true);
    table.Open();
    const TFieldDef& content = table.FieldDefs()[kestrel::testing::kTopicContent];
    for (int32_t id = 1; id <= 40; ++id) {
      std::vector<uint8_t> record = kestrel::testing::TopicRecord(table, id, id % 7, id % 3);
      const std::string text(id * 37, static_cast<char>('a' + id % 26));
      table.BlobFile()
          ->OpenBlob(record.data(), content, 0, TBlobMode::Write)
          .Write(0, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
      table.InsertRecord(record.data());
      table.BlobFile()->ReleaseAllBlobs();
    }
    table.Close();
    std::array<std::vector<uint8_t>, 3> bytes;
    for (int i = 0; i < 3; ++i)
      bytes[i] = kestrel::testing::ReadFile(session, std::string(kBase) + kExtensions[i], true);
    return bytes;
  }();
  return files;
}

void ReadEverything(TDataFile& table) {
  for (int slot = 0; slot <= table.IndexFile().SecondaryCount(); ++slot) {
    if (table.IndexFile().Slot(slot).key_length == 0) continue;
    TIndexCheck(table.IndexFile().Tree(slot)).Run();
  }
  TCursor cursor(table);
  for (int slot = 0; slot <= table.IndexFile().SecondaryCount(); ++slot) {
    if (table.IndexFile().Slot(slot).key_length == 0) continue;
    cursor.SelectIndex(slot);
    cursor.First();
    for (int i = 0; i < kMaxSteps && cursor.Next() == 0; ++i) {
      for (const TFieldDef& field : table.FieldDefs()) {
        if (!field.IsBlob() || table.BlobFile() == nullptr) continue;
        std::vector<uint8_t> record(cursor.Record(), cursor.Record() + table.RecordBufferLength());
        TBlobBuffer& blob =
            table.BlobFile()->OpenBlob(record.data(), field, cursor.RecordNumber(), TBlobMode::Read);
        std::vector<uint8_t> bytes(blob.Size());
        blob.Read(0, blob.Size(), bytes.data());
        table.BlobFile()->CloseBlob(record.data(), field);
      }
    }
    cursor.Last();
    for (int i = 0; i < kMaxSteps && cursor.Prior() == 0; ++i) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const size_t replaced = data[0] % 3;
  TFileSession session;
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<uint8_t> bytes =
        i == replaced ? std::vector<uint8_t>(data + 1, data + size) : SoundFiles()[i];
    kestrel::testing::WriteFile(session, std::string(kBase) + kExtensions[i], true, bytes);
  }
  for (bool exclusive : {true, false}) {
    TDataFile table(session);
    table.SetFileName(kBase);
    table.SetInMemory(true);
    table.SetExclusive(exclusive);
    try {
      table.Open();
      ReadEverything(table);
      table.Close();
    } catch (const EEngineError&) {
    }
  }
  return 0;
}
