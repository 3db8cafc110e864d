// editor_bench: the main window on large knowledge bases, headless. A
// knowledge base of N records is built once through the engine; then the
// window opens it until its tree is built, and runs Add Item, a status
// command, a demote and promote, a rename and node switches with the Tutor
// page shown, each until the window has painted. The peer of every phase is
// one walk of the same table through the engine in Parent;Sequence order
// reading ID, Parent, Topic and Status: the least any view of the whole
// table can cost. The tree's memory per record is printed as well. Without
// --n the window runs on 10,000 and on 100,000 topics, each phase's rows
// side by side, so that a cost that grows with the tree shows.
//
// The knowledge base: record 1 is the root; then groups of one folder and
// kTopicsPerFolder topics under it. The first kTopFolders folders hang under
// the root, each later one under an earlier folder picked from the seed, so
// the tree is a few levels deep. Two topics in three carry a Content of about
// 2,000 bytes of rich text, packed as the Tutor page packs it, and the status
// "filled"; the others have none (status "empty"). Folders are "filled" and
// have no Content.
//
// Every phase also checks its result (node count, stored status, current
// record, loaded page); a wrong one ends the run with exit code 1, so a small
// run is a test of the window on many records.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/fMain.h"
#include "bench/bench_report.h"
#include "bench/kestrel_topic_store.h"
#include "bench/topic_workload.h"
#include "content/testing/rtf_sample.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"
#include "schema/tutor_content.h"
#include "testing/fake_dialogs.h"

namespace kestrel::bench {
namespace {

using app::tree::TTopicNode;

constexpr int64_t kDefaultN = 100000;
// The sizes a run without --n compares.
constexpr int64_t kSideBySide[] = {10000, 100000};
constexpr int64_t kMaxRecords = 10000000;
constexpr int kTopicsPerFolder = 25;
constexpr int kTopFolders = 10;
constexpr uint64_t kSeed = 20260101;
// The best of this many: on a shared machine single rounds vary by a fifth.
constexpr int kRounds = 10;
constexpr const char* kTableName = "KB.DAT";

// The goals, in walks of the table: opening may cost three; a command or a
// switch a tenth from kCommandGoalFrom topics on (below, a walk is so short
// that painting the window alone costs more).
constexpr double kOpenGoal = 3.0;
constexpr double kCommandGoal = 0.1;
constexpr int64_t kCommandGoalFrom = 100000;
constexpr uint64_t kTreeBytesPerTopicGoal = 300;

int64_t ParseCount(const char* option, const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > kMaxRecords) {
    throw std::invalid_argument(std::string(option) + " takes a whole number from 1 to " +
                                std::to_string(kMaxRecords) + ", not '" + text + "'");
  }
  return value;
}

// Only checks --n and --json (the report reads them); anything else is
// refused. Returns whether --n was given.
bool CheckOptions(int argc, char** argv) {
  bool sized = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + option);
    const char* value = argv[++i];
    if (option == "--n") {
      ParseCount("--n", value);
      sized = true;
    } else if (option != "--json") {
      throw std::invalid_argument("unknown option: " + option);
    }
  }
  return sized;
}

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

constexpr size_t kTutorTextSize = 2000;
constexpr int kTutorTexts = 16;

// A well-formed rich text of about kTutorTextSize bytes: paragraphs of
// words, some bold, italic or coloured, every group closed.
std::string TutorRichText(uint32_t seed) {
  static constexpr const char* kWords[] = {"the",   "topic", "tree",   "record", "folder",    "page",
                                           "index", "field", "status", "Tutor",  "knowledge", "base",
                                           "a",     "of",    "to",     "with"};
  testing::TSampleRandom random(seed);
  std::string text =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}\r\n"
      "{\\colortbl ;\\red0\\green0\\blue255;}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  while (text.size() + 120 < kTutorTextSize) {
    for (int i = 0; i < 12; ++i) {
      const char* word = kWords[random.Below(std::size(kWords))];
      switch (random.Below(8)) {
        case 0:
          text += std::string("\\b ") + word + "\\b0 ";
          break;
        case 1:
          text += std::string("{\\i ") + word + "} ";
          break;
        case 2:
          text += std::string("\\cf1 ") + word + "\\cf0 ";
          break;
        default:
          text += std::string(word) + " ";
      }
    }
    text += ".\\par\r\n";
  }
  return text + "}";
}

// The stored Content values the topics share, packed as the Tutor page packs them.
class TTutorContents {
 public:
  TTutorContents() {
    for (int i = 0; i < kTutorTexts; ++i) {
      const std::string stored = schema::StoredTutorContent(TutorRichText(kSeed + i));
      stored_.emplace_back(stored.begin(), stored.end());
    }
  }
  const TBytes& For(int32_t id) const { return stored_[static_cast<size_t>(id) % stored_.size()]; }

 private:
  std::vector<TBytes> stored_;
};

// The records of the knowledge base (see the top of the file).
class TKnowledgeBaseShape {
 public:
  TKnowledgeBaseShape() : workload_(kSeed) {}

  static bool IsFolder(int32_t id) { return id >= 2 && (id - 2) % kGroup == 0; }
  static bool HasContent(int32_t id) { return !IsFolder(id) && id != 1 && id % 3 != 0; }

  TTopicRecord Record(int32_t id) const {
    TTopicRecord record = workload_.Record(id);
    record.notes.clear();
    record.content = &no_content_;
    if (id == 1) {
      record.parent = 0;
      record.sequence = 0;
      record.topic = "Root";
      record.status = schema::kStatusFilled;
      return record;
    }
    const int32_t group = (id - 2) / kGroup;
    if (IsFolder(id)) {
      record.parent = group < kTopFolders ? 1 : FolderId(Pick(group));
      record.sequence = group;
      record.topic = "Folder " + std::to_string(group);
      record.status = schema::kStatusFilled;
    } else {
      record.parent = FolderId(group);
      record.sequence = (id - 2) % kGroup;
      record.status = HasContent(id) ? schema::kStatusFilled : schema::kStatusEmpty;
      if (HasContent(id)) record.content = &contents_.For(id);
    }
    return record;
  }

 private:
  static constexpr int32_t kGroup = kTopicsPerFolder + 1;
  static int32_t FolderId(int32_t group) { return 2 + group * kGroup; }
  // An earlier group, spread by a multiplicative hash of this one.
  static int32_t Pick(int32_t group) {
    return static_cast<int32_t>((static_cast<uint64_t>(group) * 0x9e3779b97f4a7c15ull >> 32) % group);
  }

  TTopicWorkload workload_;
  TTutorContents contents_;
  TBytes no_content_;
};

void BuildKnowledgeBase(const std::string& directory, int64_t n) {
  const TKnowledgeBaseShape shape;
  TKestrelTopicStore store(directory, "KB");
  store.Create();
  store.BeginBulk();
  for (int32_t id = 1; id <= n; ++id) store.Insert(shape.Record(id));
  store.EndBulk();
  store.Close();
}

// The best of `rounds` timings of `op`, each after an untimed `prepare`.
double BestNs(int rounds, const std::function<void()>& prepare, const std::function<void()>& op) {
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < rounds; ++r) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    op();
    const auto stop = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count());
  }
  return best;
}

// The peer: one walk of the whole table in the window's order.
class TEngineWalk {
 public:
  explicit TEngineWalk(const std::string& directory) {
    table_.SetDatabaseName(directory);
    table_.SetTableName(kTableName);
    table_.SetIndexFieldNames(std::string(schema::kParentTopicFields));
    table_.Open();
  }

  // The best of five walks.
  double BestNs() {
    return TimePerOp(
        1, [this] { Walk(); }, 5);
  }

  int64_t Walk() {
    engine::TField& id = table_.FieldByName(schema::kFieldId);
    engine::TField& parent = table_.FieldByName(schema::kFieldParent);
    engine::TField& topic = table_.FieldByName(schema::kFieldTopic);
    engine::TField& status = table_.FieldByName(schema::kFieldStatus);
    int64_t records = 0;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      sum_.Add(static_cast<uint32_t>(id.AsInteger()));
      sum_.Add(static_cast<uint32_t>(parent.AsInteger()));
      sum_.AddText(topic.AsString());
      sum_.Add(status.IsNull() ? 0 : static_cast<uint32_t>(status.AsInteger()));
      ++records;
    }
    return records;
  }

 private:
  engine::TFileSession session_;
  engine::TEngineTable table_{session_};
  TChecksum sum_;
};

// Memory of the process: resident pages and the heap in use.
struct TMemory {
  uint64_t rss = 0;
  uint64_t heap = 0;

  static TMemory Now() {
    TMemory memory;
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    memory.rss = resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    memory.heap = mallinfo2().uordblks;
    return memory;
  }
};

uint64_t PerRecord(uint64_t before, uint64_t after, int64_t n) {
  return after > before ? (after - before) / static_cast<uint64_t>(n) : 0;
}

int64_t CountNodes(QTreeWidget& tree) {
  int64_t count = 0;
  for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) ++count;
  return count;
}

// What one size's run measured, for the report to put side by side.
struct TSizeResult {
  std::string what;
  uint64_t kestrel_bytes;
  uint64_t peer_bytes;
};
struct TRunResult {
  std::vector<TPhaseResult> phases;
  std::vector<TSizeResult> sizes;
  std::vector<std::string> over_goal;
  std::vector<std::string> notes;
};

// Lets the window do what a change asked of it: layout and painting.
void Painted() { QApplication::processEvents(); }

class TEditorBench {
 public:
  TEditorBench(int64_t n, std::string directory)
      : n_(n), directory_(std::move(directory)), form_(dialogs_, session_) {}

  TRunResult Run() {
    const int64_t n = n_;
    BuildKnowledgeBase(directory_, n);
    MeasureWalk(n);
    ShowWindow();
    MeasureOpen(n);
    MeasureAddItem(n);
    MeasureStatusCommand();
    MeasureDemotePromote();
    MeasureRename();
    MeasureNodeSwitch();
    MeasureSwitchAfterEdit();
    // The walk once more, with the window's table closed: the faster of the
    // two is the peer, so a busy moment of the machine does not flatter the window.
    form_.TopicTable().Close();
    walk_ns_ = std::min(walk_ns_, TEngineWalk(directory_).BestNs());
    for (const TTiming& timing : timings_) AddTiming(timing);
    return std::move(result_);
  }

 private:
  // A phase's best time and its goal in walks (none for a phase without one).
  struct TTiming {
    std::string phase;
    double ns;
    std::optional<double> goal;
  };

  // The walk's table also gives the peer's memory: the table open and walked once.
  void MeasureWalk(int64_t n) {
    malloc_trim(0);
    const TMemory before = TMemory::Now();
    TEngineWalk walk(directory_);
    const int64_t records = walk.Walk();
    const TMemory after = TMemory::Now();
    walk_heap_ = PerRecord(before.heap, after.heap, n);
    walk_rss_ = PerRecord(before.rss, after.rss, n);
    Check(records == n,
          "the engine walk read " + std::to_string(records) + " records, not " + std::to_string(n));
    walk_ns_ = walk.BestNs();
  }

  void ShowWindow() {
    form_.show();
    QApplication::processEvents();
    Check(form_.isVisible(), "the window was not shown");
    QTabWidget& pages = form_.PageCtl1();
    for (int i = 0; i < pages.count(); ++i) {
      if (pages.tabText(i) == QStringLiteral("Tutor")) pages.setCurrentIndex(i);
    }
    Check(pages.tabText(pages.currentIndex()) == QStringLiteral("Tutor"), "no Tutor page");
  }

  // The tree is built when Open returns; the window paints it afterwards.
  void OpenThroughWindow() {
    dialogs_.file_names.push_back(QString::fromStdString(directory_ + kTableName));
    form_.FileOpen1Execute();
  }

  void NoMessages(const char* phase) {
    if (dialogs_.messages.empty()) return;
    throw std::runtime_error(std::string(phase) + " showed \"" +
                             dialogs_.messages.front().text.toStdString() + "\"");
  }

  // The first open also gives the memory: what the window holds with the
  // table open and its tree built, per record. The later opens are timed.
  void MeasureOpen(int64_t n) {
    malloc_trim(0);
    const TMemory before = TMemory::Now();
    OpenThroughWindow();
    const TMemory after = TMemory::Now();
    NoMessages("Open");
    Check(form_.TopicTable().Active(), "Open left the table closed");
    const int64_t nodes = CountNodes(form_.TopicTree());
    Check(nodes == n,
          "the tree has " + std::to_string(nodes) + " nodes for " + std::to_string(n) + " records");
    const uint64_t heap = PerRecord(before.heap, after.heap, n);
    const std::string at = ", open, N = " + std::to_string(n);
    result_.sizes.push_back({"heap B/record" + at, heap, walk_heap_});
    result_.sizes.push_back({"RSS B/record" + at, PerRecord(before.rss, after.rss, n), walk_rss_});
    // What the window holds beyond an open engine table is the tree's.
    const uint64_t tree = heap > walk_heap_ ? heap - walk_heap_ : 0;
    result_.notes.push_back("tree at N = " + std::to_string(n) + ": about " + std::to_string(tree) +
                            " heap bytes per record (goal " + std::to_string(kTreeBytesPerTopicGoal) + ")");
    if (tree > kTreeBytesPerTopicGoal) {
      result_.over_goal.push_back("tree memory at N = " + std::to_string(n) + ", about " +
                                  std::to_string(tree) + " heap bytes per record");
    }

    const double ns = BestNs(
        kRounds,
        [&] {
          QApplication::processEvents();
          form_.TopicTable().Close();
        },
        [&] { OpenThroughWindow(); });
    Painted();
    NoMessages("Open");
    Check(CountNodes(form_.TopicTree()) == n, "a second Open built a different tree");
    Add("Open, tree built", ns, kOpenGoal);

    // Opening another knowledge base closes this one first, which frees the tree.
    const double close_ns = BestNs(
        kRounds, [&] { OpenThroughWindow(); }, [&] { form_.TopicTable().Close(); });
    Check(CountNodes(form_.TopicTree()) == 0, "Close left nodes in the tree");
    timings_.push_back({"Close, tree freed", close_ns, std::nullopt});
    OpenThroughWindow();
  }

  // Add Item on a topic deep in the tree; every round adds one record.
  void MeasureAddItem(int64_t n) {
    TTopicNode* start = form_.TopicTree().FindNode(static_cast<int32_t>(n));
    Check(start != nullptr, "no node for the last record");
    form_.TopicTree().SetSelected(start);
    int64_t added = 0;
    const double ns = BestNs(
        kRounds, [] {},
        [&] {
          form_.AddFolderExecute();
          Painted();
          ++added;
        });
    NoMessages("Add Item");
    TTopicNode* selected = form_.TopicTree().Selected();
    Check(selected != nullptr && selected->Key() > n, "Add Item did not select a new node");
    Check(static_cast<int64_t>(form_.TopicTable().RecordCount()) == n + added,
          "Add Item did not store a record each time");
    Add("Add Item", ns, kCommandGoal);
  }

  // Status Not-Empty and Status Empty in turn on one record.
  void MeasureStatusCommand() {
    TTopicNode* node = form_.TopicTree().FindNode(3);
    Check(node != nullptr, "no node for record 3");
    form_.TopicTree().SetSelected(node);
    bool filled = false;
    const double ns = BestNs(
        kRounds, [] {},
        [&] {
          filled = !filled;
          if (filled) {
            form_.StatusNonEmpty1Click();
          } else {
            form_.StatusEmpty1Click();
          }
          Painted();
        });
    NoMessages("status command");
    const int32_t expected = filled ? schema::kStatusFilled : schema::kStatusEmpty;
    Check(form_.TopicTable().FieldByName(schema::kFieldStatus).AsInteger() == expected,
          "the status command did not store the status");
    Check(node->Picture() == expected, "the node does not show the new status");
    Add("status command", ns, kCommandGoal);
  }

  // A topic made the last child of its older sibling and back: each move
  // stores the topic's Parent.
  void MeasureDemotePromote() {
    constexpr int32_t kMoved = 5;
    constexpr int32_t kOlder = 4;
    constexpr int32_t kFolder = 2;
    app::tree::TTopicTree& tree = form_.TopicTree();
    Check(tree.FindNode(kMoved) != nullptr && tree.FindNode(kOlder) != nullptr, "no nodes to move");
    tree.SetSelected(tree.FindNode(kMoved));
    Painted();
    const double ns = BestNs(
        kRounds, [] {},
        [&] {
          form_.DemoteItem();
          Check(tree.FindNode(kMoved)->parent() == tree.FindNode(kOlder), "the demote did not move the node");
          form_.PromoteItem();
          Painted();
        });
    NoMessages("demote and promote");
    Check(tree.FindNode(kMoved)->parent() == tree.FindNode(kFolder), "the promote did not move the node back");
    Check(form_.TopicTable().FieldByName(schema::kFieldParent).AsInteger() == kFolder,
          "the promote did not store the Parent");
    Add("demote and promote", ns, 2 * kCommandGoal);
  }

  // The caption of the selected topic changed in place, stored by selecting
  // the other one (which loads its page): two topics in turn.
  void MeasureRename() {
    TSwitcher switcher(*this);
    int round = 0;
    std::string last;
    const double ns = BestNs(
        kRounds, [] {},
        [&] {
          last = "Renamed " + std::to_string(++round);
          form_.TopicTable().Edit();
          form_.TopicTable().FieldByName(schema::kFieldTopic).SetAsString(last);
          switcher.Next();
          Painted();
        });
    switcher.CheckLoaded("rename");
    Check(form_.TopicTree().FindNode(switcher.Other())->Caption().toStdString() == last,
          "the renamed node does not show its new caption");
    Add("rename, stored by a switch", ns, kCommandGoal);
  }

  // Two topics with Content, selected in turn: the page loads each.
  void MeasureNodeSwitch() {
    TSwitcher switcher(*this);
    const double ns = BestNs(
        kRounds, [] {},
        [&] {
          switcher.Next();
          Painted();
        });
    switcher.CheckLoaded("node switch");
    Add("node switch", ns, kCommandGoal);
  }

  // The same after typing on the page: the switch stores the page first.
  void MeasureSwitchAfterEdit() {
    TSwitcher switcher(*this);
    const double ns = BestNs(
        kRounds,
        [&] {
          form_.TutorEdit().insertPlainText(QStringLiteral("x"));
          Painted();
        },
        [&] {
          switcher.Next();
          Painted();
        });
    switcher.CheckLoaded("node switch after typing");
    Check(!form_.TutorEdit().document()->isModified(), "the switch left the typed text unstored");
    Add("node switch, page stored", ns, kCommandGoal);
  }

  class TSwitcher {
   public:
    explicit TSwitcher(TEditorBench& bench) : bench_(bench) {
      const int32_t ids[2] = {4, 2 + 26 * 2 + 4};
      for (int i = 0; i < 2; ++i) {
        Check(TKnowledgeBaseShape::HasContent(ids[i]), "the switched records must carry Content");
        nodes_[i] = bench_.form_.TopicTree().FindNode(ids[i]);
        Check(nodes_[i] != nullptr, "no node for record " + std::to_string(ids[i]));
      }
    }
    // Selects whichever of the two is not selected.
    void Next() {
      turn_ = bench_.form_.TopicTree().Selected() == nodes_[0] ? 1 : 0;
      bench_.form_.TopicTree().SetSelected(nodes_[turn_]);
    }
    // The key of the topic not selected now.
    int32_t Other() const { return nodes_[1 - turn_]->Key(); }
    void CheckLoaded(const char* phase) {
      bench_.NoMessages(phase);
      const int32_t key = nodes_[turn_]->Key();
      Check(bench_.form_.TopicTable().FieldByName(schema::kFieldId).AsInteger() == key,
            std::string(phase) + " did not make the record current");
      Check(!bench_.form_.TutorEdit().document()->isEmpty(), std::string(phase) + " did not load the page");
    }

   private:
    TEditorBench& bench_;
    TTopicNode* nodes_[2] = {};
    int turn_ = 0;
  };

  void Add(const std::string& phase, double ns, double goal) {
    const bool applies = goal == kOpenGoal || n_ >= kCommandGoalFrom;
    timings_.push_back({phase, ns, applies ? std::optional<double>(goal) : std::nullopt});
  }

  void AddTiming(const TTiming& timing) {
    TPhaseResult result{timing.phase, n_, timing.ns, walk_ns_};
    if (timing.goal && result.Ratio() > *timing.goal) {
      char line[200];
      std::snprintf(line, sizeof line, "%s at N = %lld, %.2f walks (goal %.2f)", timing.phase.c_str(),
                    static_cast<long long>(n_), result.Ratio(), *timing.goal);
      result_.over_goal.push_back(line);
    }
    result_.phases.push_back(std::move(result));
  }

  int64_t n_;
  std::string directory_;
  engine::TFileSession session_;
  testing::TFakeDialogs dialogs_;
  app::TForm1 form_;
  double walk_ns_ = 0;
  uint64_t walk_heap_ = 0;
  uint64_t walk_rss_ = 0;
  std::vector<TTiming> timings_;
  TRunResult result_;
};

// Runs the window on each size in turn, each in a directory of its own.
// Rows of one phase follow each other, smallest size first.
int RunSizes(TBenchReport& report, const std::vector<int64_t>& sizes) {
  std::vector<TRunResult> runs;
  for (int64_t n : sizes) {
    char pattern[] = "/tmp/kestrel-editor-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("editor_bench: mkdtemp");
      return 2;
    }
    const std::string directory = std::string(pattern) + "/";
    int code = 0;
    try {
      TEditorBench bench(n, directory);
      runs.push_back(bench.Run());
    } catch (const std::exception& error) {
      std::fprintf(stderr, "editor_bench: N = %lld: %s\n", static_cast<long long>(n), error.what());
      code = 1;
    }
    std::filesystem::remove_all(directory);
    if (code != 0) return code;
  }
  for (const TRunResult& run : runs) {
    for (const TSizeResult& size : run.sizes) report.AddSize(size.what, size.kestrel_bytes, size.peer_bytes);
  }
  for (size_t phase = 0; phase < runs.front().phases.size(); ++phase) {
    for (const TRunResult& run : runs) report.Add(run.phases[phase]);
  }
  for (const TRunResult& run : runs) {
    for (const std::string& line : run.notes) std::printf("%s\n", line.c_str());
  }
  for (const TRunResult& run : runs) {
    for (const std::string& line : run.over_goal) std::printf("over its goal: %s\n", line.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace kestrel::bench

int main(int argc, char** argv) {
  using namespace kestrel::bench;
  bool sized = false;
  try {
    sized = CheckOptions(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "editor_bench: %s\n", error.what());
    return 2;
  }
  // Headless unless the caller picked a platform (xcb under Xvfb, to count
  // what an X server adds to the painting).
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  // The window's settings (recent files) go to a test location, not the user's.
  QStandardPaths::setTestModeEnabled(true);
  QApplication::setOrganizationName(QStringLiteral("KestrelBench"));
  QApplication::setApplicationName(QStringLiteral("editor_bench"));

  TBenchReport report("Editor window", "engine walk", argc, argv, kDefaultN);
  const std::vector<int64_t> sizes =
      sized ? std::vector<int64_t>{report.N()} : std::vector<int64_t>(std::begin(kSideBySide), std::end(kSideBySide));
  const int code = RunSizes(report, sizes);
  const int written = report.Finish();
  return code != 0 ? code : written;
}
