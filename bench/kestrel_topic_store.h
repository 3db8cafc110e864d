// The benchmark's topic store on Kestrel's table object, driven as the
// editor drives TopicTable: current index Parent;Sequence, records found by
// Locate on ID, memos written with LoadFromStream and read with
// SaveToStream, changes by Edit / set fields / Post.
#pragma once

#include <memory>
#include <string>

#include "base/memory_stream.h"
#include "bench/topic_store.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"

namespace kestrel::bench {

class TKestrelTopicStore final : public TTopicStore {
 public:
  // `directory` ends in "/"; the table is "<name>.DAT" with its .IDX and .BLB.
  TKestrelTopicStore(std::string directory, std::string name);
  ~TKestrelTopicStore() override;

  // Outside bulk batches the table is opened shared, as the editor opens it;
  // exclusive shows the engine's cost without the locks and change checks.
  void SetExclusive(bool on) { exclusive_ = on; }

  void Create() override;
  void BeginBulk() override;
  void EndBulk() override;
  void Close() override;
  uint64_t FileBytes() const override;
  std::string FileSummary() const override;
  void RemoveFiles() override;

  void Insert(const TTopicRecord& record) override;
  uint64_t Lookup(int32_t id) override;
  uint64_t WalkTree() override;
  uint32_t CountStatus(int32_t status) override;
  void AddStatusIndex() override;
  void SetStatus(int32_t id, int32_t status, int32_t modified) override;
  void ReplaceContent(int32_t id, std::span<const uint8_t> content) override;
  void Delete(int32_t id) override;
  uint64_t FullChecksum() override;

 private:
  struct TFields;

  void Open(bool exclusive);
  void Find(int32_t id);
  void WriteMemo(engine::TField& field, std::span<const uint8_t> bytes);
  // Whole memos or their samples.
  void AddRecord(TChecksum& sum, bool whole_memos);

  std::string directory_;
  std::string name_;
  bool exclusive_ = false;
  engine::TFileSession session_;
  engine::TEngineTable table_{session_};
  std::unique_ptr<TFields> fields_;
  base::TMemoryStream memo_;
};

}  // namespace kestrel::bench
