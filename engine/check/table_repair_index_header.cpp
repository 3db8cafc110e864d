// Step 1a of the repair: the index header judged before anything is touched,
// and written anew from the known definitions when it cannot be trusted.
#include <array>

#include "engine/format/data_header.h"
#include "engine/errors/error_codes.h"
#include "engine/format/field_def.h"
#include "engine/format/field_def_check.h"
#include "engine/access/file_handler.h"
#include "engine/check/index_header_review.h"
#include "engine/format/scrambler.h"
#include "engine/check/table_repair.h"

namespace kestrel::engine {

// Returns a header only when the stored one has problems and the expected indexes can replace it.
// An empty result covers two cases: the stored header stands, or the table is left for the later
// steps to refuse. Both files are opened exclusively and only read here.
std::optional<TIndexHeader> TTableRepair::PlanIndexHeader(const std::string& data_path,
                                                          const std::string& index_path) {
  index_header_problems_.clear();
  TFileHandler data(session_);
  data.SetFileName(data_path);
  data.SetExclusive(true);
  data.Open();
  // A data file without readable definitions is refused by the later steps.
  uint8_t header_bytes[kDataHeaderSize];
  TDataHeader header;
  if (data.ReadAt(0, header_bytes, sizeof header_bytes, true) != sizeof header_bytes ||
      !header.Decode(header_bytes) || header.FieldCount() == 0 || header.FieldCount() > kMaxFieldCount) {
    return std::nullopt;
  }
  std::vector<uint8_t> block(header.FieldCount() * kFieldDefSize);
  std::vector<TFieldDef> fields;
  if (data.ReadAt(kDataHeaderSize, block.data(), block.size(), true) != block.size() ||
      !DecodeFieldDefs(block.data(), header.FieldCount(), header.Encrypted(), &fields)) {
    return std::nullopt;
  }
  data.Close();
  // Kept as a member because WriteIndexHeader scrambles by it; this method must have come this far
  // before that one runs.
  encrypted_ = header.Encrypted();

  TFileHandler index(session_);
  index.SetFileName(index_path);
  index.SetExclusive(true);
  index.Open();
  std::array<uint8_t, kIndexHeaderSize> bytes{};
  const bool read = index.ReadAt(0, bytes.data(), bytes.size(), true) == bytes.size();
  // Unscrambling has to come before the version byte is compared, or an encrypted table would be
  // judged by its scrambled byte.
  if (encrypted_) Scramble(bytes.data(), bytes.size(), kDataSeeds);
  // Another version is refused at open with its own code.
  if (read && bytes[kIndexHeaderVersion] != kIndexFormatVersion) return std::nullopt;
  TIndexHeader stored;
  if (!read) {
    index_header_problems_.push_back("the header is cut short");
  } else if (!stored.Decode(bytes.data())) {
    index_header_problems_.push_back("the header holds values no index header has");
  } else {
    // Only a header that was read whole and decoded can be compared with the fields and the
    // expected indexes.
    index_header_problems_ = IndexHeaderProblems(stored, fields, expected_indexes_);
  }
  if (index_header_problems_.empty()) return std::nullopt;
  const std::string name = Name(index.FileName());
  for (const std::string& problem : index_header_problems_) note_(name + ": " + problem);
  TIndexHeader rebuilt;
  // No expected indexes, or ones BuildIndexHeader does not accept, lead to the same refusal.
  // Otherwise the counter moves on by one: a stored 7 is passed on as 8.
  if (expected_indexes_.empty() ||
      !BuildIndexHeader(fields, expected_indexes_, stored.change_counter + 1, &rebuilt)) {
    note_(name + ": the index definitions are damaged and not known; nothing was changed");
    index.Fail(kErrHeaderCorrupt);
  }
  return rebuilt;
}

// Encoding comes before scrambling, the reverse of the order used for reading. The note follows
// the close, so it reports a write that has gone through.
void TTableRepair::WriteIndexHeader(const std::string& index_path, const TIndexHeader& header) {
  TFileHandler index(session_);
  index.SetFileName(index_path);
  index.SetExclusive(true);
  index.Open();
  std::array<uint8_t, kIndexHeaderSize> bytes{};
  header.Encode(bytes.data(), true);
  if (encrypted_) Scramble(bytes.data(), bytes.size(), kDataSeeds);
  index.WriteAt(0, bytes.data(), bytes.size());
  index.Close();
  note_(Name(index.FileName()) + ": the index header written anew from the table's known index definitions");
}

}  // namespace kestrel::engine
