// Fuzz target: arbitrary bytes as a data file, opened beside a valid empty
// index and blob file in the in-memory mode. Opening must either succeed or
// raise an engine error; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/format/data_header.h"
#include "engine/format/scrambler.h"
#include "engine/index/index_file.h"

namespace {

using namespace kestrel::engine;

void WriteMemoryFile(TFileSession& session, const char* name, const std::vector<uint8_t>& bytes) {
  TFileHandler file(session);
  file.SetFileName(name);
  file.SetInMemory(true);
  file.SetExclusive(true);
  file.Create();
  if (!bytes.empty()) file.WriteAt(0, bytes.data(), bytes.size());
  file.Close();
}

void OpenAndClose(TFileSession& session, bool exclusive) {
  TDataFile file(session);
  file.SetInMemory(true);
  file.SetExclusive(exclusive);
  file.SetFileName("FUZZ");
  file.SetPasswordRequest([] { return false; });
  try {
    file.Open();
    file.ChangeCheck();
    file.Close();
  } catch (const EEngineError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFileSession session;
  const std::vector<uint8_t> bytes(data, data + size);
  // The index and blob files follow the data file's encryption, and its
  // password is known, so that damaged definitions and records are reached.
  bool encrypted = false;
  if (size >= kDataHeaderSize) {
    TDataHeader header;
    if (header.Decode(data)) {
      encrypted = header.Encrypted();
      session.Passwords().Add(header.Password());
    }
  }
  std::vector<uint8_t> index(kIndexHeaderSize);
  TIndexHeader::New().Encode(index.data(), false);
  std::vector<uint8_t> blob(512);
  blob[8] = 3;
  if (encrypted) {
    Scramble(index.data(), index.size(), kDataSeeds);
    Scramble(blob.data(), blob.size(), kDataSeeds);
  }
  WriteMemoryFile(session, "FUZZ.DAT", bytes);
  WriteMemoryFile(session, "FUZZ.IDX", index);
  WriteMemoryFile(session, "FUZZ.BLB", blob);
  OpenAndClose(session, true);
  OpenAndClose(session, false);
  return 0;
}
