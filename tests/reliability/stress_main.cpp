// reliability_stress: several processes edit one knowledge base at once; then
// every post that returned must be in the files and the table check must
// find them sound.
//
//   reliability_stress [--processes N] [--seconds S] [--seed X]
//
// The driver makes the knowledge base with a few shared records, starts N
// workers (this program again, with --worker) and waits for them. Each worker
// edits the shared records, appends, edits and deletes records of its own,
// rewrites memos and locates, until its time is up, and logs every post that
// returned. The only failures a worker accepts are the lock codes, raised as
// engine errors; anything else ends it with a non-zero code.
//
// What the locks guarantee, and so what the driver claims afterwards:
//   - an edit holds the record lock from Edit to the end of Post, so the
//     versions of one shared record posted by all workers are exactly
//     1..V, each once (none lost, none reported failed that landed), and
//     the record holds the post of version V;
//   - a worker's own records are touched by it alone: each holds the last
//     post its owner logged, or is gone when the last was a delete;
//   - a worker never reads a shared record older than one it saw before, and
//     the record it reads is one post's whole, memo included.
// Log lines (one file per worker, "worker<k>.log"):
//   A <id> <version> <stamp> <memo length>   an append returned
//   E <id> <version> <stamp> <memo length>   an edit returned
//   D <id>                                   a delete returned
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "schema/topic_table_creation.h"
#include "tests/reliability/kb_records.h"
#include "tests/reliability/worker_process.h"

namespace kestrel::reliability {
namespace {

using engine::EEngineError;
using engine::TEngineTable;
using engine::TTableState;
using engine::TValue;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSharedRecords = 12;
constexpr int32_t kOwnIdBase = 1000000;  // worker k's records: k * kOwnIdBase + n
constexpr int kMaxOperations = 200000;
constexpr size_t kMinMemo = 24;
constexpr size_t kMaxMemo = 2500;
constexpr int kFaultLines = 20;

struct TSettings {
  int processes = 4;
  int seconds = 5;
  unsigned seed = 1;
  int worker = 0;  // 0: the driver
  std::string directory;
};

struct TWorkerCounts {
  long appends = 0, edits = 0, deletes = 0, locates = 0;
  long record_locked = 0, lock_failure = 0;
};

// The version whose memo `memo` is (its head names it); -1 for none.
int32_t MemoVersion(int32_t id, const std::string& memo) {
  const size_t v = memo.find('v');
  if (v == std::string::npos || memo.find(':', v) == std::string::npos) return -1;
  const int32_t version = std::atoi(memo.c_str() + v + 1);
  return memo == MemoText(id, version, memo.size()) ? version : -1;
}

[[noreturn]] void Fault(int worker, const std::string& text) {
  std::fprintf(stderr, "worker %d: %s\n", worker, text.c_str());
  std::exit(2);
}

class TWorker {
 public:
  TWorker(const TSettings& settings)
      : settings_(settings), random_(settings.seed * 7919 + settings.worker), table_(session_) {
    log_ =
        std::fopen((settings.directory + "/worker" + std::to_string(settings.worker) + ".log").c_str(), "w");
    if (!log_) Fault(settings.worker, "cannot write its log");
  }
  ~TWorker() { std::fclose(log_); }

  int Run() {
    OpenShared(table_, settings_.directory);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(settings_.seconds);
    for (int n = 0; n < kMaxOperations && Clock::now() < end; ++n) {
      try {
        Step();
      } catch (const EEngineError& error) {
        if (!IsLockCode(error.Code())) Fault(settings_.worker, error.what());
        (error.Code() == engine::kErrRecordLocked ? counts_.record_locked : counts_.lock_failure)++;
        if (table_.State() == TTableState::Edit || table_.State() == TTableState::Insert) table_.Cancel();
      }
    }
    table_.Close();
    std::printf("%ld %ld %ld %ld %ld %ld\n", counts_.appends, counts_.edits, counts_.deletes, counts_.locates,
                counts_.record_locked, counts_.lock_failure);
    return 0;
  }

 private:
  void Step() {
    const int choice = Pick(100);
    if (choice < 30) {
      EditShared();
    } else if (choice < 45 && !own_.empty()) {
      EditOwn();
    } else if (choice < 65) {
      Append();
    } else if (choice < 75 && !own_.empty()) {
      DeleteOwn();
    } else {
      LocateShared();
    }
  }

  int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }
  int32_t NextStamp() { return settings_.worker * kOwnIdBase + ++stamp_; }
  // Long enough for the memo's head, which names its version.
  size_t MemoLength() { return kMinMemo + static_cast<size_t>(Pick(static_cast<int>(kMaxMemo))); }

  void Locate(int32_t id) {
    if (!table_.Locate("ID", TValue::Integer(id), 0))
      Fault(settings_.worker, "ID " + std::to_string(id) + " not found");
  }

  // Edit on the located record; returns the version it showed.
  int32_t EditCurrent(int32_t id) {
    table_.Edit();
    const int32_t version = table_.FieldByName("Sequence").AsInteger();
    if (table_.FieldByName("ID").AsInteger() != id)
      Fault(settings_.worker, "Edit moved off ID " + std::to_string(id));
    return version;
  }

  void PostEdit(int32_t id, int32_t version) {
    const TPost post{id, version + 1, NextStamp(), settings_.worker, MemoLength()};
    WritePost(table_, post);
    table_.Post();
    Log('E', post);
    ++counts_.edits;
  }

  void EditShared() {
    const int32_t id = 1 + Pick(kSharedRecords);
    Locate(id);
    const int32_t version = EditCurrent(id);
    SeenShared(id, version, true);
    PostEdit(id, version);
    seen_[id] = version + 1;
  }

  void LocateShared() {
    const int32_t id = 1 + Pick(kSharedRecords);
    Locate(id);
    SeenShared(id, table_.FieldByName("Sequence").AsInteger(), false);
    ++counts_.locates;
  }

  // After Edit the record is locked, and the memo shown is its version's.
  // After Locate only the record's fields are read at once: the memo is read
  // from the file when asked for, so it may be of a later post, never an
  // earlier one.
  void SeenShared(int32_t id, int32_t version, bool locked) {
    const std::string memo = table_.FieldByName("Content").AsString();
    const int32_t memo_version = MemoVersion(id, memo);
    if (locked ? memo_version != version : memo_version < version) {
      Fault(settings_.worker, "ID " + std::to_string(id) + " at version " + std::to_string(version) +
                                  " shows the memo of version " + std::to_string(memo_version) +
                                  (locked ? " after Edit" : " after Locate"));
    }
    if (version < seen_[id]) {
      Fault(settings_.worker, "ID " + std::to_string(id) + " read at version " + std::to_string(version) +
                                  " after version " + std::to_string(seen_[id]));
    }
    seen_[id] = version;
  }

  int32_t AnyOwn() {
    auto it = own_.begin();
    std::advance(it, Pick(static_cast<int>(own_.size())));
    return it->first;
  }

  void EditOwn() {
    const int32_t id = AnyOwn();
    Locate(id);
    const int32_t version = EditCurrent(id);
    if (version != own_[id]) Fault(settings_.worker, "own ID " + std::to_string(id) + " changed by another");
    PostEdit(id, version);
    own_[id] = version + 1;
  }

  void Append() {
    const int32_t id = settings_.worker * kOwnIdBase + ++appended_;
    const TPost post{id, 0, NextStamp(), settings_.worker, MemoLength()};
    table_.Append();
    WritePost(table_, post);
    table_.Post();
    Log('A', post);
    own_[id] = 0;
    ++counts_.appends;
  }

  void DeleteOwn() {
    const int32_t id = AnyOwn();
    Locate(id);
    table_.Delete();
    std::fprintf(log_, "D %d\n", id);
    own_.erase(id);
    ++counts_.deletes;
  }

  void Log(char kind, const TPost& post) {
    std::fprintf(log_, "%c %d %d %d %zu\n", kind, post.id, post.version, post.stamp, post.memo_length);
  }

  TSettings settings_;
  std::mt19937 random_;
  engine::TFileSession session_;
  TEngineTable table_;
  std::FILE* log_ = nullptr;
  TWorkerCounts counts_;
  int32_t stamp_ = 0;
  int32_t appended_ = 0;
  std::map<int32_t, int32_t> own_;   // own live records: version
  std::map<int32_t, int32_t> seen_;  // shared records: the newest version seen
};

// ---- The driver

struct TLoggedPost {
  int32_t version = 0;
  int32_t stamp = 0;
  size_t memo_length = 0;
};

class TVerifier {
 public:
  void AddShared(int32_t id, const TLoggedPost& made) { shared_[id][made.version].push_back(made); }

  // Reads one worker's log.
  void AddLog(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      char kind = 0;
      int32_t id = 0;
      TLoggedPost post;
      fields >> kind >> id;
      if (kind != 'D') fields >> post.version >> post.stamp >> post.memo_length;
      if (id <= kSharedRecords) {
        shared_[id][post.version].push_back(post);
      } else if (kind == 'D') {
        own_.erase(id);
      } else {
        own_[id] = post;
      }
    }
  }

  // Compares with the records read back; returns the faults, one a line.
  std::string Compare(const TStoredRecords& stored) const {
    std::string faults;
    int count = 0;
    auto fault = [&](int32_t id, const std::string& text) {
      if (++count <= kFaultLines) faults += "ID " + std::to_string(id) + ": " + text + "\n";
      if (count == kFaultLines + 1) faults += "...\n";
    };
    for (const auto& [id, versions] : shared_) {
      const int32_t last = versions.rbegin()->first;
      for (int32_t v = 0; v <= last; ++v) {
        const auto it = versions.find(v);
        if (it == versions.end())
          fault(id, "version " + std::to_string(v) + " returned by no post");
        else if (it->second.size() > 1)
          fault(id, "version " + std::to_string(v) + " returned by two posts (lost update)");
      }
      CompareOne(id, versions.rbegin()->second.front(), stored, fault);
    }
    for (const auto& [id, post] : own_) CompareOne(id, post, stored, fault);
    for (const auto& [id, record] : stored) {
      if (!shared_.contains(id) && !own_.contains(id))
        fault(id, "in the table, but its last post was a delete or none");
    }
    return faults;
  }

 private:
  template <typename TFault>
  static void CompareOne(int32_t id, const TLoggedPost& post, const TStoredRecords& stored, TFault& fault) {
    const auto it = stored.find(id);
    if (it == stored.end()) return fault(id, "missing");
    const TStoredRecord& record = it->second;
    if (record.version != post.version || record.stamp != post.stamp ||
        record.memo_length != post.memo_length || !record.memo_matches) {
      fault(id, "holds version " + std::to_string(record.version) + " stamp " + std::to_string(record.stamp) +
                    ", the last post returned version " + std::to_string(post.version) + " stamp " +
                    std::to_string(post.stamp) + (record.memo_matches ? "" : " (memo damaged)"));
    }
  }

  std::map<int32_t, std::map<int32_t, std::vector<TLoggedPost>>> shared_;
  std::map<int32_t, TLoggedPost> own_;
};

int Drive(const TSettings& settings) {
  const std::string directory = MakeScratchDirectory("stress");
  engine::TFileSession session;
  schema::CreateTopicTable(directory + "/", kTableName, session);
  TVerifier verifier;
  {
    TEngineTable table(session);
    OpenShared(table, directory);
    for (int32_t id = 1; id <= kSharedRecords; ++id) {
      const TPost post{id, 0, 0, 0, static_cast<size_t>(100 * id)};
      table.Append();
      WritePost(table, post);
      table.Post();
      verifier.AddShared(id, {0, 0, post.memo_length});
    }
  }
  const Clock::time_point start = Clock::now();
  std::vector<std::unique_ptr<TWorkerProcess>> workers;
  for (int k = 1; k <= settings.processes; ++k) {
    workers.push_back(std::make_unique<TWorkerProcess>(
        std::vector<std::string>{"--worker", std::to_string(k), "--dir", directory, "--seconds",
                                 std::to_string(settings.seconds), "--seed", std::to_string(settings.seed)}));
  }
  TWorkerCounts total;
  bool workers_ok = true;
  for (size_t k = 0; k < workers.size(); ++k) {
    const int code = workers[k]->Wait((settings.seconds + 60) * 1000);
    TWorkerCounts counts;
    if (code != 0 ||
        std::sscanf(workers[k]->Output().c_str(), "%ld %ld %ld %ld %ld %ld", &counts.appends, &counts.edits,
                    &counts.deletes, &counts.locates, &counts.record_locked, &counts.lock_failure) != 6) {
      std::fprintf(stderr, "worker %zu ended with code %d\n", k + 1, code);
      workers_ok = false;
    }
    total.appends += counts.appends;
    total.edits += counts.edits;
    total.deletes += counts.deletes;
    total.locates += counts.locates;
    total.record_locked += counts.record_locked;
    total.lock_failure += counts.lock_failure;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int k = 1; k <= settings.processes; ++k)
    verifier.AddLog(directory + "/worker" + std::to_string(k) + ".log");

  const std::string findings = CheckTable(session, directory);
  const std::string faults = verifier.Compare(ReadRecords(session, directory));
  const long posts = total.appends + total.edits + total.deletes;
  std::printf(
      "stress: %d processes for %.1f s: %ld posts returned (%ld appends, %ld edits, %ld deletes), "
      "%ld locates; %.0f operations/s\n",
      settings.processes, seconds, posts, total.appends, total.edits, total.deletes, total.locates,
      (posts + total.locates) / seconds);
  std::printf("failures met: %ld record locked (10258), %ld lock failure (10249), no other\n",
              total.record_locked, total.lock_failure);
  std::printf("check: %s\n", findings.empty() ? "sound" : "PROBLEMS");
  std::fputs(findings.c_str(), stdout);
  std::printf("posts returned and in the files: %s\n", faults.empty() ? "all" : "NOT ALL");
  std::fputs(faults.c_str(), stdout);
  const bool ok = workers_ok && findings.empty() && faults.empty();
  if (ok) {
    std::filesystem::remove_all(directory);
  } else {
    std::printf("files kept in %s\n", directory.c_str());
  }
  return ok ? 0 : 1;
}

TSettings ParseArguments(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--processes")
      settings.processes = std::stoi(value);
    else if (name == "--seconds")
      settings.seconds = std::stoi(value);
    else if (name == "--seed")
      settings.seed = static_cast<unsigned>(std::stoul(value));
    else if (name == "--worker")
      settings.worker = std::stoi(value);
    else if (name == "--dir")
      settings.directory = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      std::exit(1);
    }
  }
  if (settings.processes < 1 || settings.processes > 16 || settings.seconds < 1 || settings.seconds > 3600) {
    std::fprintf(stderr, "usage: reliability_stress [--processes 1..16] [--seconds 1..3600] [--seed N]\n");
    std::exit(1);
  }
  return settings;
}

}  // namespace
}  // namespace kestrel::reliability

int main(int argc, char** argv) {
  using namespace kestrel::reliability;
  const TSettings settings = ParseArguments(argc, argv);
  if (settings.worker > 0) return TWorker(settings).Run();
  return Drive(settings);
}
