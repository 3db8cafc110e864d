// TBlobStream: a stream on the memo or blob field of a table object's
// current record (TEngineTable::CreateBlobStream).
//
// Read mode (0) reads the value as it was when the stream opened. Write (1)
// and read-write (2) work on the field's open blob in the record buffer,
// which Post stores: write mode starts empty (the memo is cut to length 0 as
// the stream opens), read-write keeps the content. Truncate (SetSize at the
// position) cuts the memo there. Close, or destruction, of a stream that
// changed the memo marks the field written and raises field changed. When
// the table drops its open blobs (Post, Cancel, Close, a move) the stream is
// detached: it reads nothing more and refuses writes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/stream.h"

namespace kestrel::engine {

class TBlobBuffer;
class TEngineTable;
class TField;

class TBlobStream final : public base::TStream {
 public:
  ~TBlobStream() override;
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  // Write modes only; read mode fails with "Dataset not in edit or insert mode".
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, base::TSeekOrigin origin) override;
  int64_t Size() const override;
  void SetSize(int64_t size) override;

  // Cuts the memo at the position.
  void Truncate() { SetSize(position_); }
  // Reports a change of the memo to the table; the stream is detached after it.
  void Close();

 private:
  friend class TEngineTable;
  TBlobStream(TEngineTable& table, TField& field, int mode);
  void Detach();
  const std::vector<uint8_t>& Bytes() const;
  void RequireWritable() const;

  TEngineTable* table_;
  TField& field_;
  int mode_;
  TBlobBuffer* blob_ = nullptr;    // write modes, while attached
  std::vector<uint8_t> snapshot_;  // read mode
  int64_t position_ = 0;
  bool written_ = false;
};

}  // namespace kestrel::engine
