// reliability_crash: a writer process killed with SIGKILL again and again on
// one knowledge base, at random moments and at every write of a post; after
// each kill the next opener finds the files sound without a repair, holding
// everything the writer reported and the post in flight whole or not at all.
//
//   reliability_crash [--kills N] [--write-rounds R] [--seed X] [--max-delay MS]
//
// The writer (this program again, with --writer) opens the knowledge base
// shared, so that every post is written before it returns. Before each post
// it reports what it is about to do, and once the post returned it reports
// that, each on its standard output (a pipe): a kill can only lose the post
// it was inside.
//   I A <id> <version> <memo length>   about to append
//   I E <id> <version> <memo length>   about to post an edit making `version`
//   I M <id> <version> <memo length>   about to replace the memo alone
//   I D <id>                           about to delete
//   O                                  opened (the first line)
//   R                                  the post above returned
//   W <n>                              the post above made n writes and truncations
// N kills fall at random moments of a writer that appends, edits, replaces
// memos and deletes until it is killed. Each of the R write rounds then takes
// the four kinds of post in turn: one writer run counts the post's writes and
// truncations, and one more run per write kills the writer just before it.
// After each kill a shared open (which rolls back a post cut off) must
// succeed, the table check must find nothing, and the records must be the
// reported ones with the post in flight entirely applied or not at all.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/check/table_repair.h"
#include "engine/errors/engine_error.h"
#include "engine/os/forwarding_services.h"
#include "schema/topic_table_creation.h"
#include "tests/reliability/kb_records.h"
#include "tests/reliability/worker_process.h"

namespace kestrel::reliability {
namespace {

using engine::EEngineError;
using engine::TEngineTable;
using engine::TValue;
using Clock = std::chrono::steady_clock;

constexpr int kWriterSeconds = 3;  // a writer that is never killed stops by itself
constexpr int kMaxMemo = 3000;

struct TSettings {
  int kills = 30;
  int write_rounds = 1;
  // A writer of one post: its kind, and the write (or truncation) before
  // which it is killed, 0 for none.
  char operation = 0;
  int kill_at_call = 0;
  unsigned seed = 1;
  int max_delay_ms = 10;
  bool writer = false;
  std::string directory;
  int32_t first_id = 1;
};

// ---- The writer

void Report(const std::string& line) {
  const std::string text = line + "\n";
  if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(3);
}

// Counts the writes and truncations passing through and kills the process
// just before the one it is armed for.
class TKillingServices : public engine::TForwardingServices {
 public:
  explicit TKillingServices(engine::TOsServices& target) : TForwardingServices(target) {}
  void Arm(int kill_at) {
    calls_ = 0;
    kill_at_ = kill_at;
  }
  int Calls() const { return calls_; }
  int Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
            size_t* done) override {
    Count();
    return TForwardingServices::Write(handle, offset, buffer, count, done);
  }
  int Truncate(engine::TOsHandle handle, int64_t size) override {
    Count();
    return TForwardingServices::Truncate(handle, size);
  }

 private:
  void Count() {
    if (++calls_ == kill_at_) kill(getpid(), SIGKILL);
  }
  int calls_ = 0;
  int kill_at_ = 0;
};

class TWriter {
 public:
  TWriter(const TSettings& settings, engine::TFileSession& session)
      : settings_(settings), table_(session), random_(settings.seed) {}

  void Open() {
    OpenShared(table_, settings_.directory);
    records_ = ReadRecords(table_);
    next_id_ = settings_.first_id;
    Report("O");
  }
  bool Empty() const { return records_.empty(); }
  int Pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

  // One post of `kind` (A, E, M or D) on a record picked at random; false
  // when the record cannot be found.
  bool Post(char kind) {
    if (kind == 'A') {
      const TPost post{next_id_++, 0, 0, 1, static_cast<size_t>(Pick(kMaxMemo))};
      table_.Append();
      WritePost(table_, post);
      Report("I A " + std::to_string(post.id) + " 0 " + std::to_string(post.memo_length));
      table_.Post();
      records_[post.id] = {0, 0, post.memo_length, true};
      return true;
    }
    auto it = records_.begin();
    std::advance(it, Pick(static_cast<int>(records_.size())));
    const int32_t id = it->first;
    if (!table_.Locate("ID", TValue::Integer(id), 0)) return false;
    if (kind == 'D') {
      Report("I D " + std::to_string(id));
      table_.Delete();
      records_.erase(it);
      return true;
    }
    table_.Edit();
    const int32_t version = table_.FieldByName("Sequence").AsInteger() + (kind == 'E' ? 1 : 0);
    const size_t memo_length = static_cast<size_t>(Pick(kMaxMemo));
    if (kind == 'E') {
      WritePost(table_, {id, version, 0, 1, memo_length});
    } else {
      table_.FieldByName("Content").SetAsString(MemoText(id, version, memo_length));
    }
    Report(std::string("I ") + kind + " " + std::to_string(id) + " " + std::to_string(version) + " " +
           std::to_string(memo_length));
    table_.Post();
    it->second = {version, it->second.stamp, memo_length, true};
    return true;
  }

 private:
  const TSettings& settings_;
  TEngineTable table_;
  std::mt19937 random_;
  TStoredRecords records_;
  int32_t next_id_ = 1;
};

int RunWriter(const TSettings& settings) {
  engine::TFileSession session;
  TKillingServices seam(session.Disk());
  session.SetDisk(&seam);
  TWriter writer(settings, session);
  try {
    writer.Open();
    if (settings.operation != 0) {
      // One post, killed at the chosen write.
      const char kind = writer.Empty() ? 'A' : settings.operation;
      seam.Arm(settings.kill_at_call);
      if (!writer.Post(kind)) return 4;
      const int calls = seam.Calls();
      seam.Arm(0);
      Report("R");
      Report("W " + std::to_string(calls));
      return 0;
    }
    const Clock::time_point end = Clock::now() + std::chrono::seconds(kWriterSeconds);
    while (Clock::now() < end) {
      const int choice = writer.Pick(20);
      const char kind = choice < 7 || writer.Empty() ? 'A' : choice < 12 ? 'E' : choice < 15 ? 'M' : 'D';
      if (!writer.Post(kind)) return 4;
      Report("R");
    }
  } catch (const EEngineError& error) {
    std::fprintf(stderr, "writer: %s\n", error.what());
    return 2;
  }
  return 0;
}

// ---- The driver

struct TIntent {
  char kind = 0;
  int32_t id = 0;
  TStoredRecord record;
};

// The records every returned post left, and the post in flight at the kill.
struct TWriterRun {
  std::optional<TIntent> in_flight;
  int32_t highest_id = 0;
};

void Apply(TStoredRecords& records, const TIntent& intent) {
  if (intent.kind == 'D') {
    records.erase(intent.id);
  } else {
    records[intent.id] = intent.record;
  }
}

TWriterRun ReadReports(const std::string& output, TStoredRecords& model) {
  TWriterRun run;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "R" && run.in_flight) {
      Apply(model, *run.in_flight);
      run.in_flight.reset();
      continue;
    }
    std::istringstream fields(line);
    std::string tag;
    TIntent intent;
    fields >> tag >> intent.kind >> intent.id;
    if (tag != "I") continue;  // a line cut short by the kill
    if (intent.kind != 'D') {
      if (!(fields >> intent.record.version >> intent.record.memo_length)) continue;
      intent.record.memo_matches = true;
    }
    run.in_flight = intent;
    run.highest_id = std::max(run.highest_id, intent.id);
  }
  return run;
}

bool Same(const TStoredRecord& a, const TStoredRecord& b) {
  return a.version == b.version && a.memo_length == b.memo_length && a.memo_matches == b.memo_matches;
}

// The records that differ between `stored` and `model`, leaving out `free_id`.
std::vector<int32_t> Differences(const TStoredRecords& stored, const TStoredRecords& model, int32_t free_id) {
  std::vector<int32_t> ids;
  for (const auto& [id, record] : model) {
    const auto it = stored.find(id);
    if (id != free_id && (it == stored.end() || !Same(it->second, record))) ids.push_back(id);
  }
  for (const auto& [id, record] : stored) {
    if (id != free_id && !model.contains(id)) ids.push_back(id);
  }
  return ids;
}

std::string Describe(const std::vector<int32_t>& ids, const TStoredRecords& stored,
                     const TStoredRecords& model) {
  std::string text;
  for (int32_t id : ids) {
    const auto s = stored.find(id);
    const auto m = model.find(id);
    text += "  ID " + std::to_string(id) + ": reported " +
            (m == model.end() ? "deleted" : "version " + std::to_string(m->second.version)) + ", stored " +
            (s == stored.end() ? "missing"
                               : "version " + std::to_string(s->second.version) +
                                     (s->second.memo_matches ? "" : " with a damaged memo")) +
            "\n";
  }
  return text;
}

// The code Open raises on the knowledge base as the kill left it, 0 for none.
int OpenCode(engine::TFileSession& session, const std::string& directory) {
  try {
    TEngineTable table(session);
    OpenShared(table, directory);
    table.First();
  } catch (const EEngineError& error) {
    return error.Code();
  }
  return 0;
}

// The record in flight as it was stored becomes the model's.
void Adopt(TStoredRecords& model, const TStoredRecords& stored, int32_t id) {
  if (id == 0) return;
  model.erase(id);
  if (stored.contains(id)) model[id] = stored.at(id);
}

const char* KindName(char kind) {
  return kind == 'A' ? "append" : kind == 'E' ? "edit" : kind == 'M' ? "memo replacement" : "delete";
}

std::vector<std::string> WriterArguments(const std::string& directory, unsigned seed, int32_t first_id) {
  return {"--writer",   "1",
          "--dir",      directory,
          "--seed",     std::to_string(seed),
          "--first-id", std::to_string(first_id)};
}

class TDriver {
 public:
  TDriver(const TSettings& settings, const std::string& directory)
      : settings_(settings), directory_(directory) {}

  // Kills a writer of random posts at a random moment; false on a failure.
  bool RandomKill(std::mt19937& random, int kill) {
    prefix_ = "random kill " + std::to_string(kill + 1) + ": ";
    TWorkerProcess writer(WriterArguments(directory_, settings_.seed * 1000 + kill, next_id_));
    // The kill falls at a random moment of the writer's posts, not of its start.
    if (!writer.WaitForOutput("O\n", 10000)) return Fail("the writer did not open the knowledge base");
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, settings_.max_delay_ms * 1000)(random)));
    writer.Kill();
    const int code = writer.Wait(10000);
    if (code >= 0) return Fail("the writer ended by itself with code " + std::to_string(code));
    return Check(writer.Output(), "at a random moment");
  }

  // Kills a writer of one post of `kind` before each of its writes in turn.
  bool KillAtEveryWrite(char kind, unsigned seed) {
    const int calls = CountCalls(kind, seed);
    if (calls <= 0) return Fail(std::string("the ") + KindName(kind) + " did not run to its end");
    for (int call = 1; call <= calls; ++call) {
      prefix_ = std::string(KindName(kind)) + " killed at write " + std::to_string(call) + " of " +
                std::to_string(calls) + ": ";
      std::vector<std::string> arguments = WriterArguments(directory_, seed, next_id_);
      arguments.insert(arguments.end(),
                       {"--operation", std::string(1, kind), "--kill-at", std::to_string(call)});
      TWorkerProcess writer(arguments);
      const int code = writer.Wait(20000);
      if (code >= 0) return Fail("the writer was not killed; it ended with code " + std::to_string(code));
      if (!Check(writer.Output(), std::string("at each write of one ") + KindName(kind))) return false;
    }
    return true;
  }

  void Print() const {
    std::printf("crash: %d kills, %ld posts returned, %zu records at the end\n", kills_, returned_posts_,
                model_.size());
    if (failure_.empty()) {
      std::printf("  after every kill: opened at once, no finding without a repair, no post in part\n");
    }
    for (const auto& [outcome, count] : outcomes_) std::printf("  %5d  %s\n", count, outcome.c_str());
  }
  const std::string& Failure() const { return failure_; }

 private:
  bool Fail(const std::string& what) {
    failure_ = prefix_ + what;
    return false;
  }

  // The writes and truncations the post makes, on a copy of the table.
  int CountCalls(char kind, unsigned seed) {
    const std::string copy = directory_ + "/count";
    std::filesystem::create_directory(copy);
    for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
      std::filesystem::copy_file(directory_ + "/KB" + extension, copy + "/KB" + extension,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> arguments = WriterArguments(copy, seed, next_id_);
    arguments.insert(arguments.end(), {"--operation", std::string(1, kind), "--kill-at", "0"});
    TWorkerProcess writer(arguments);
    const int code = writer.Wait(20000);
    const std::string output = writer.Output();
    std::filesystem::remove_all(copy);
    const size_t at = output.find("\nW ");
    if (code != 0 || at == std::string::npos) return -1;
    return std::stoi(output.substr(at + 3));
  }

  // After a kill: the next opener must find the files sound as they are.
  bool Check(const std::string& output, const std::string& where) {
    ++kills_;
    const TWriterRun run = ReadReports(output, model_);
    for (size_t at = output.find("R\n"); at != std::string::npos; at = output.find("R\n", at + 1)) {
      if (at == 0 || output[at - 1] == '\n') ++returned_posts_;
    }
    next_id_ = std::max(next_id_, run.highest_id + 1);
    TStoredRecords after = model_;
    if (run.in_flight) Apply(after, *run.in_flight);
    engine::TFileSession session;
    if (const int code = OpenCode(session, directory_); code != 0) {
      return Fail("the knowledge base did not open: engine error " + std::to_string(code));
    }
    if (const std::string findings = CheckTable(session, directory_); !findings.empty()) {
      return Fail("the table check found:\n" + findings);
    }
    const TStoredRecords stored = ReadRecords(session, directory_);
    const int32_t in_flight_id = run.in_flight ? run.in_flight->id : 0;
    const std::vector<int32_t> lost = Differences(stored, model_, in_flight_id);
    if (!lost.empty()) return Fail("sound, but not as reported:\n" + Describe(lost, stored, model_));
    if (!run.in_flight) {
      ++outcomes_["sound, no post in flight (" + where + ")"];
    } else if (Differences(stored, model_, 0).empty()) {
      ++outcomes_[std::string("sound, the ") + KindName(run.in_flight->kind) + " in flight not written (" +
                  where + ")"];
    } else if (Differences(stored, after, 0).empty()) {
      ++outcomes_[std::string("sound, the ") + KindName(run.in_flight->kind) + " in flight written whole (" +
                  where + ")"];
    } else {
      return Fail(std::string("the ") + KindName(run.in_flight->kind) + " in flight is written in part:\n" +
                  Describe(Differences(stored, after, 0), stored, after));
    }
    Adopt(model_, stored, in_flight_id);
    return true;
  }

  const TSettings& settings_;
  std::string directory_;
  std::string prefix_;
  std::string failure_;
  TStoredRecords model_;
  int32_t next_id_ = 1;
  int kills_ = 0;
  long returned_posts_ = 0;
  std::map<std::string, int> outcomes_;
};

int Drive(const TSettings& settings) {
  const std::string directory = MakeScratchDirectory("crash");
  {
    engine::TFileSession session;
    schema::CreateTopicTable(directory + "/", kTableName, session);
  }
  TDriver driver(settings, directory);
  std::mt19937 random(settings.seed);
  bool ok = true;
  for (int kill = 0; kill < settings.kills && ok; ++kill) ok = driver.RandomKill(random, kill);
  for (int round = 0; round < settings.write_rounds && ok; ++round) {
    for (const char kind : {'A', 'E', 'M', 'D'}) {
      if (ok) ok = driver.KillAtEveryWrite(kind, settings.seed * 7919 + static_cast<unsigned>(round));
    }
  }
  driver.Print();
  if (!ok) {
    std::printf("FAILED at %s\nfiles kept in %s\n", driver.Failure().c_str(), directory.c_str());
    return 1;
  }
  std::filesystem::remove_all(directory);
  return 0;
}

TSettings ParseArguments(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--kills")
      settings.kills = std::stoi(value);
    else if (name == "--seed")
      settings.seed = static_cast<unsigned>(std::stoul(value));
    else if (name == "--max-delay")
      settings.max_delay_ms = std::stoi(value);
    else if (name == "--writer")
      settings.writer = true;
    else if (name == "--dir")
      settings.directory = value;
    else if (name == "--first-id")
      settings.first_id = std::stoi(value);
    else if (name == "--write-rounds")
      settings.write_rounds = std::stoi(value);
    else if (name == "--operation")
      settings.operation = value.empty() ? 0 : value[0];
    else if (name == "--kill-at")
      settings.kill_at_call = std::stoi(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      std::exit(1);
    }
  }
  if (settings.kills < 0 || settings.kills > 100000 || settings.write_rounds < 0 ||
      settings.write_rounds > 1000 || settings.max_delay_ms < 1 || settings.max_delay_ms > 2000) {
    std::fprintf(stderr,
                 "usage: reliability_crash [--kills 0..100000] [--write-rounds 0..1000] [--seed N] "
                 "[--max-delay 1..2000 ms]\n");
    std::exit(1);
  }
  return settings;
}

}  // namespace
}  // namespace kestrel::reliability

int main(int argc, char** argv) {
  using namespace kestrel::reliability;
  const TSettings settings = ParseArguments(argc, argv);
  if (settings.writer) return RunWriter(settings);
  return Drive(settings);
}
