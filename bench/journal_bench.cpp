// What the rollback journal costs a post: the same posts on two knowledge
// bases in the same run, shared mode as the editor opens them, one with its
// journal and one where the journal cannot be had (its name is taken by a
// folder, so the posts write straight into the files as they did before the
// journal). Phases, each N posts (`--n`, default 2000) per round, the best of
// five rounds interleaved between the two sides:
//   append        a new topic with a 1500-byte memo
//   edit Status   Locate by ID, Edit, Status, Post
//   replace memo  Locate by ID, Edit, a memo of another length, Post
//   delete        Locate by ID, Delete
//   append, write-through   as append with ForceBufferFlush on (N / 20 posts)
// and, per post, the calls through the operating-system seam on each side.
// The side without the journal also tries to open it at every post (two
// calls), so the ratios slightly understate the journal's cost.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "bench/bench_report.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/os/forwarding_services.h"
#include "schema/topic_table_creation.h"

namespace {

using kestrel::engine::TEngineTable;
using kestrel::engine::TFileSession;
using kestrel::engine::TOsHandle;
using kestrel::engine::TValue;

constexpr int kRounds = 5;
constexpr size_t kMemo = 1500;

// Counts every call that reaches the operating system.
class TCountingServices : public kestrel::engine::TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  long calls = 0;
  int Open(const std::string& path, kestrel::engine::TOsOpenMode mode, TOsHandle* handle) override {
    ++calls;
    return TForwardingServices::Open(path, mode, handle);
  }
  int Close(TOsHandle handle) override {
    ++calls;
    return TForwardingServices::Close(handle);
  }
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    ++calls;
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override {
    ++calls;
    return TForwardingServices::Write(handle, offset, buffer, count, done);
  }
  int Truncate(TOsHandle handle, int64_t size) override {
    ++calls;
    return TForwardingServices::Truncate(handle, size);
  }
  int Size(TOsHandle handle, int64_t* size) override {
    ++calls;
    return TForwardingServices::Size(handle, size);
  }
  int Flush(TOsHandle handle) override {
    ++calls;
    return TForwardingServices::Flush(handle);
  }
  int Lock(TOsHandle handle, int64_t offset, int64_t length) override {
    ++calls;
    return TForwardingServices::Lock(handle, offset, length);
  }
  int Unlock(TOsHandle handle, int64_t offset, int64_t length) override {
    ++calls;
    return TForwardingServices::Unlock(handle, offset, length);
  }
  bool Exists(const std::string& path) override {
    ++calls;
    return TForwardingServices::Exists(path);
  }
  std::string FindIgnoringCase(const std::string& path) override {
    ++calls;
    return TForwardingServices::FindIgnoringCase(path);
  }
};

// One knowledge base, open shared.
class TSide {
 public:
  TSide(const std::string& directory, bool journal, bool write_through) : seam_(session_.Disk()) {
    std::filesystem::create_directories(directory);
    kestrel::schema::CreateTopicTable(directory + "/", "KB.DAT", session_);
    if (!journal) std::filesystem::create_directory(directory + "/KB.JNL");
    session_.SetDisk(&seam_);
    table_ = std::make_unique<TEngineTable>(session_);
    table_->SetDatabaseName(directory + "/");
    table_->SetTableName("KB.DAT");
    table_->SetForceBufferFlush(write_through);
    table_->Open();
  }
  ~TSide() {
    table_->Close();
    table_.reset();
    session_.SetDisk(nullptr);
  }

  void Append(int32_t id) {
    table_->Append();
    table_->FieldByName("ID").SetAsInteger(id);
    table_->FieldByName("Parent").SetAsInteger(0);
    table_->FieldByName("Sequence").SetAsInteger(id);
    table_->FieldByName("Topic").SetAsString("topic " + std::to_string(id));
    table_->FieldByName("Content").SetAsString(std::string(kMemo, static_cast<char>('a' + id % 26)));
    table_->Post();
  }
  void Find(int32_t id) {
    if (!table_->Locate("ID", TValue::Integer(id), 0)) std::abort();
  }
  void EditStatus(int32_t id) {
    Find(id);
    table_->Edit();
    table_->FieldByName("Status").SetAsInteger(id % 3);
    table_->Post();
  }
  void ReplaceMemo(int32_t id, size_t length) {
    Find(id);
    table_->Edit();
    table_->FieldByName("Content").SetAsString(std::string(length, static_cast<char>('A' + id % 26)));
    table_->Post();
  }
  void Delete(int32_t id) {
    Find(id);
    table_->Delete();
  }
  long Calls() const { return seam_.calls; }

 private:
  TFileSession session_;
  TCountingServices seam_;
  std::unique_ptr<TEngineTable> table_;
};

struct TPhaseTimes {
  double journal_ns = std::numeric_limits<double>::max();
  double plain_ns = std::numeric_limits<double>::max();
  double journal_calls = 0;
  double plain_calls = 0;
};

// `post(side, round, i)` n times per round on each side, rounds interleaved.
TPhaseTimes Measure(TSide& journal, TSide& plain, int64_t n, int rounds,
                    const std::function<void(TSide&, int, int64_t)>& post) {
  TPhaseTimes times;
  for (int round = 0; round < rounds; ++round) {
    for (TSide* side : {&journal, &plain}) {
      const long calls = side->Calls();
      const auto start = std::chrono::steady_clock::now();
      for (int64_t i = 0; i < n; ++i) post(*side, round, i);
      const double ns =
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
          static_cast<double>(n);
      const double per_post = static_cast<double>(side->Calls() - calls) / static_cast<double>(n);
      if (side == &journal) {
        times.journal_ns = std::min(times.journal_ns, ns);
        times.journal_calls = per_post;
      } else {
        times.plain_ns = std::min(times.plain_ns, ns);
        times.plain_calls = per_post;
      }
    }
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::bench::TBenchReport report("Posts with the rollback journal", "the same posts without it", argc,
                                      argv, 2000);
  const int64_t n = report.N();
  char pattern[] = "/tmp/kestrel-journal-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string directory = pattern;
  {
    TSide journal(directory + "/journal", true, false);
    TSide plain(directory + "/plain", false, false);
    auto id = [n](int round, int64_t i) { return static_cast<int32_t>(round * n + i + 1); };
    auto add = [&](const char* phase, int64_t count, const TPhaseTimes& times) {
      report.Add({phase, count, times.journal_ns, times.plain_ns});
      std::printf("# %s: %.1f calls to the system per post with the journal, %.1f without\n", phase,
                  times.journal_calls, times.plain_calls);
    };
    add("append", n, Measure(journal, plain, n, kRounds, [&](TSide& side, int round, int64_t i) {
          side.Append(id(round, i));
        }));
    add("edit Status", n, Measure(journal, plain, n, kRounds, [&](TSide& side, int round, int64_t i) {
          side.EditStatus(id(round, i));
        }));
    add("replace memo", n, Measure(journal, plain, n, kRounds, [&](TSide& side, int round, int64_t i) {
          side.ReplaceMemo(id(round, i), kMemo / 2 + static_cast<size_t>(i % 2000));
        }));
    add("delete", n, Measure(journal, plain, n, kRounds, [&](TSide& side, int round, int64_t i) {
          side.Delete(id(round, i));
        }));
  }
  {
    const int64_t synced = std::max<int64_t>(10, n / 20);
    TSide journal(directory + "/journal-wt", true, true);
    TSide plain(directory + "/plain-wt", false, true);
    const TPhaseTimes times = Measure(journal, plain, synced, 3, [&](TSide& side, int round, int64_t i) {
      side.Append(static_cast<int32_t>(round * synced + i + 1));
    });
    report.Add({"append, write-through", synced, times.journal_ns, times.plain_ns});
    std::printf("# append, write-through: %.1f calls to the system per post with the journal, %.1f without\n",
                times.journal_calls, times.plain_calls);
  }
  std::filesystem::remove_all(directory);
  return report.Finish();
}
