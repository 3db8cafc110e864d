// reliability_crash: a writer process killed with SIGKILL at random moments,
// again and again on one knowledge base; after each kill nothing it reported
// is lost.
//
//   reliability_crash [--kills N] [--seed X] [--max-delay MS]
//
// The writer (this program again, with --writer) opens the knowledge base
// shared, so that every post is written before it returns, and appends,
// edits with memo rewrites and deletes until it is killed. Before each post
// it reports what it is about to do, and once the post returned it reports
// that, each on its standard output (a pipe): a kill can only lose the post
// it was inside.
//   I A <id> <version> <memo length>   about to append
//   I E <id> <version> <memo length>   about to post an edit making `version`
//   I D <id>                           about to delete
//   O                                  opened (the first line)
//   R                                  the post above returned
// After each kill the driver checks the table. When it is sound, it must
// hold every returned post, and the post in flight entirely or not at all.
// When it is not, the kill fell inside one post's writes: the repair must
// make it sound again with every returned post in it (the record in flight
// may be in either state). Each outcome is counted; the files the findings
// named show what the order of one post's writes leaves behind.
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

int RunWriter(const TSettings& settings) {
  engine::TFileSession session;
  TEngineTable table(session);
  std::mt19937 random(settings.seed);
  auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
  try {
    OpenShared(table, settings.directory);
    TStoredRecords records = ReadRecords(table);
    Report("O");
    int32_t next_id = settings.first_id;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(kWriterSeconds);
    while (Clock::now() < end) {
      const int choice = pick(20);
      if (choice < 7 || records.empty()) {
        const TPost post{next_id++, 0, 0, 1, static_cast<size_t>(pick(kMaxMemo))};
        table.Append();
        WritePost(table, post);
        Report("I A " + std::to_string(post.id) + " 0 " + std::to_string(post.memo_length));
        table.Post();
        records[post.id] = {0, 0, post.memo_length, true};
      } else {
        auto it = records.begin();
        std::advance(it, pick(static_cast<int>(records.size())));
        const int32_t id = it->first;
        if (!table.Locate("ID", TValue::Integer(id), 0)) return 4;
        if (choice < 14) {
          table.Edit();
          const TPost post{id, table.FieldByName("Sequence").AsInteger() + 1, 0, 1,
                           static_cast<size_t>(pick(kMaxMemo))};
          WritePost(table, post);
          Report("I E " + std::to_string(id) + " " + std::to_string(post.version) + " " +
                 std::to_string(post.memo_length));
          table.Post();
          it->second = {post.version, 0, post.memo_length, true};
        } else {
          Report("I D " + std::to_string(id));
          table.Delete();
          records.erase(it);
        }
      }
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

const char* KindName(char kind) { return kind == 'A' ? "append" : kind == 'E' ? "edit" : "delete"; }

// Findings with their numbers blurred, so that like ones count together.
std::string Kind(const std::string& line) {
  std::string kind;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      if (kind.empty() || kind.back() != '#') kind += '#';
    } else {
      kind += c;
    }
  }
  return kind;
}

int Drive(const TSettings& settings) {
  const std::string directory = MakeScratchDirectory("crash");
  engine::TFileSession session;
  schema::CreateTopicTable(directory + "/", kTableName, session);
  std::mt19937 random(settings.seed);
  TStoredRecords model;
  int32_t next_id = 1;
  long returned_posts = 0;
  std::map<std::string, int> outcomes;
  std::map<std::string, int> finding_kinds;
  std::map<int, int> opened;  // by the engine code the open raised, 0: none
  std::string failure;
  for (int kill = 0; kill < settings.kills && failure.empty(); ++kill) {
    const std::string prefix = "kill " + std::to_string(kill + 1) + ": ";
    TWorkerProcess writer({"--writer", "1", "--dir", directory, "--seed",
                           std::to_string(settings.seed * 1000 + kill), "--first-id",
                           std::to_string(next_id)});
    // The kill falls at a random moment of the writer's posts, not of its start.
    if (!writer.WaitForOutput("O\n", 10000)) {
      failure = prefix + "the writer did not open the knowledge base";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, settings.max_delay_ms * 1000)(random)));
    writer.Kill();
    const int code = writer.Wait(10000);
    if (code >= 0) {
      failure = prefix + "the writer ended by itself with code " + std::to_string(code);
      break;
    }
    const TWriterRun run = ReadReports(writer.Output(), model);
    for (const char c : writer.Output()) returned_posts += c == 'R';
    next_id = std::max(next_id, run.highest_id + 1);

    TStoredRecords after = model;
    if (run.in_flight) Apply(after, *run.in_flight);
    ++opened[OpenCode(session, directory)];
    const std::string findings = CheckTable(session, directory);
    const int32_t in_flight_id = run.in_flight ? run.in_flight->id : 0;
    const std::string in_flight =
        run.in_flight ? std::string(" (") + KindName(run.in_flight->kind) + " in flight)" : "";
    if (findings.empty()) {
      const TStoredRecords stored = ReadRecords(session, directory);
      const std::vector<int32_t> lost = Differences(stored, model, in_flight_id);
      if (!lost.empty()) {
        failure = prefix + "sound, but not as reported:\n" + Describe(lost, stored, model);
        break;
      }
      if (!run.in_flight) {
        ++outcomes["sound, no post in flight"];
      } else if (Differences(stored, model, 0).empty()) {
        ++outcomes["sound, the post in flight not written" + in_flight];
      } else if (Differences(stored, after, 0).empty()) {
        ++outcomes["sound, the post in flight written whole" + in_flight];
      } else {
        // Sound files, but the record without its memo or the other way round.
        ++outcomes["sound, the post in flight written in part" + in_flight];
      }
      Adopt(model, stored, in_flight_id);
      continue;
    }
    std::istringstream lines(findings);
    std::string line;
    while (std::getline(lines, line)) ++finding_kinds[Kind(line)];
    try {
      engine::TTableRepair repair(session, directory + "/" + kTableName, [](const std::string&) {});
      repair.Run();
      for (const std::string& backup : repair.Backups()) std::filesystem::remove(backup);
    } catch (const EEngineError& error) {
      failure = prefix + "repair failed: " + error.what() + "\nfindings:\n" + findings;
      break;
    }
    const std::string left = CheckTable(session, directory);
    if (!left.empty()) {
      failure = prefix + "still unsound after repair:\n" + left + "findings before:\n" + findings;
      break;
    }
    const TStoredRecords stored = ReadRecords(session, directory);
    const std::vector<int32_t> lost = Differences(stored, model, in_flight_id);
    if (!lost.empty()) {
      failure = prefix + "repaired, but lost returned posts:\n" + Describe(lost, stored, model) +
                "findings:\n" + findings;
      break;
    }
    ++outcomes["unsound, repaired with every returned post" + in_flight];
    Adopt(model, stored, in_flight_id);
  }
  std::printf("crash: %zu kills survived of %d, %ld posts returned, %zu records at the end\n",
              failure.empty() ? static_cast<size_t>(settings.kills) : 0, settings.kills, returned_posts,
              model.size());
  for (const auto& [code, count] : opened) {
    std::printf(
        "  %5d  %s\n", count,
        code == 0 ? "opened after the kill" : ("did not open: engine error " + std::to_string(code)).c_str());
  }
  for (const auto& [outcome, count] : outcomes) std::printf("  %5d  %s\n", count, outcome.c_str());
  if (!finding_kinds.empty()) std::printf("findings before the repairs:\n");
  for (const auto& [kind, count] : finding_kinds) std::printf("  %5d  %s\n", count, kind.c_str());
  if (!failure.empty()) {
    std::printf("FAILED at %s\nfiles kept in %s\n", failure.c_str(), directory.c_str());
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
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      std::exit(1);
    }
  }
  if (settings.kills < 1 || settings.kills > 100000 || settings.max_delay_ms < 1 ||
      settings.max_delay_ms > 2000) {
    std::fprintf(stderr,
                 "usage: reliability_crash [--kills 1..100000] [--seed N] [--max-delay 1..2000 ms]\n");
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
