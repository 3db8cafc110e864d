// Searching a whole knowledge base against one plain walk over it.
//
// N topics, each with a Tutor text of about 2,000 bytes of RTF stored packed
// as the Tutor page stores it, and short RTF Example and Notes pages. The
// peer is one engine walk in ID order that reads every memo of every record
// as a string (AsString, as the editor and kbtool read them); the search
// does the same walk and also unpacks, reads the RTF and matches. A second
// row holds the search against a walk that reads each memo into one buffer
// kept from record to record, as the search itself reads them: the cheapest
// read the engine offers. Walks and searches take turns, so that a load on
// the shared machine falls on both alike; the best round of each counts.
// Goal: the search takes at most twice the walk.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>

#include "base/memory_stream.h"
#include "bench/bench_report.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"
#include "schema/tutor_content.h"
#include "search/knowledge_search.h"

namespace {

using kestrel::engine::TEngineTable;
namespace schema = kestrel::schema;
namespace search = kestrel::search;

constexpr int64_t kDefaultN = 100000;
constexpr size_t kTutorBytes = 2000;
constexpr const char* kTable = "search.dat";
constexpr int kRounds = 3;

const char* const kWords[] = {"tree",   "folder", "topic", "record", "page",     "text",      "the",
                              "and",    "of",     "index", "key",    "caf\\'e9", "na\\'efve", "editor",
                              "search", "memo",   "field", "value",  "order",    "engine"};

// An RTF text of about `bytes` bytes: paragraphs of words, some bold, some
// italic, the odd accented one, and the searched word "kestrel" in one
// record of 50.
std::string TutorRtf(std::mt19937& random, size_t bytes, bool with_hit) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
      "{\\colortbl ;\\red0\\green0\\blue255;}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  size_t words = 0;
  while (rtf.size() < bytes) {
    const std::string word = kWords[random() % std::size(kWords)];
    const unsigned style = random() % 16;
    if (style == 0) {
      rtf += "{\\b " + word + "} ";
    } else if (style == 1) {
      rtf += "\\i " + word + "\\i0  ";
    } else if (style == 2) {
      rtf += "\\cf1 " + word + "\\cf0  ";
    } else {
      rtf += word + " ";
    }
    if (++words % 12 == 0) rtf += "\\par\n";
    if (with_hit && words == 100) rtf += "Kes{\\b trel} ";
  }
  return rtf + "\\par}";
}

void Fill(const std::string& dir, int64_t n) {
  schema::CreateTopicTable(dir, kTable);
  TEngineTable table;
  table.SetDatabaseName(dir);
  table.SetTableName(kTable);
  table.SetExclusive(true);
  table.Open();
  std::mt19937 random(42);
  for (int64_t i = 1; i <= n; ++i) {
    table.Append();
    table.FieldByName(schema::kFieldId).SetAsInteger(static_cast<int32_t>(i));
    table.FieldByName(schema::kFieldParent).SetAsInteger(static_cast<int32_t>(i / 10));
    table.FieldByName(schema::kFieldTopic).SetAsString("Topic " + std::to_string(i));
    table.FieldByName(schema::kFieldContent)
        .SetAsString(schema::StoredTutorContent(TutorRtf(random, kTutorBytes, i % 50 == 0)));
    table.FieldByName(schema::kFieldExample).SetAsString(TutorRtf(random, 150, false));
    table.FieldByName(schema::kFieldNotes).SetAsString(TutorRtf(random, 150, false));
    table.Post();
  }
  table.Close();
}

enum class TMemoRead { kAsString, kIntoOneBuffer };

size_t Walk(const std::string& dir, TMemoRead read) {
  TEngineTable table;
  table.SetDatabaseName(dir);
  table.SetTableName(kTable);
  table.SetReadOnly(true);
  table.SetIndexFieldNames("");
  table.Open();
  size_t bytes = 0;
  kestrel::base::TMemoryStream memo;
  const auto memo_size = [&](std::string_view name) {
    if (read == TMemoRead::kAsString) return table.FieldByName(name).AsString().size();
    memo.Clear();
    table.FieldByName(name).SaveToStream(memo);
    return memo.Bytes().size();
  };
  for (table.First(); !table.Eof(); table.Next()) {
    bytes += static_cast<size_t>(table.FieldByName(schema::kFieldId).AsInteger() != 0);
    bytes += table.FieldByName(schema::kFieldTopic).AsString().size();
    bytes += memo_size(schema::kFieldContent);
    bytes += memo_size(schema::kFieldExample);
    bytes += memo_size(schema::kFieldNotes);
  }
  table.Close();
  return bytes;
}

size_t Search(const std::string& dir) {
  search::TSearchQuery query;
  query.text = "kestrel";
  search::TKnowledgeSearch searcher(dir, kTable, query);
  size_t matches = 0;
  searcher.OnMatch = [&](const search::TSearchMatch& match) { matches += match.error.empty() ? 1 : 1000000; };
  searcher.Run();
  return matches;
}

}  // namespace

int main(int argc, char** argv) {
  kestrel::bench::TBenchReport report("Search the knowledge base", "one walk reading every memo", argc, argv,
                                      kDefaultN);
  const int64_t n = report.N();
  char pattern[] = "/tmp/kestrel-search-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("search_bench: mkdtemp");
    return 2;
  }
  const std::string dir = std::string(pattern) + "/";
  kestrel::engine::TFileSession::Start();
  int code = 0;
  try {
    Fill(dir, n);
    size_t matches = 0;
    size_t bytes = 0;
    size_t buffered_bytes = 0;
    double walk = std::numeric_limits<double>::max();
    double buffered_walk = walk;
    double searched = walk;
    for (int round = 0; round < kRounds; ++round) {
      walk = std::min(walk, kestrel::bench::TimePerOp(
                                1, [&] { bytes = Walk(dir, TMemoRead::kAsString); }, 1));
      searched = std::min(searched, kestrel::bench::TimePerOp(
                                        1, [&] { matches = Search(dir); }, 1));
      buffered_walk =
          std::min(buffered_walk, kestrel::bench::TimePerOp(
                                      1, [&] { buffered_bytes = Walk(dir, TMemoRead::kIntoOneBuffer); }, 1));
    }
    if (buffered_bytes != bytes) {
      std::fprintf(stderr, "search_bench: the two walks read %zu and %zu bytes\n", bytes, buffered_bytes);
      code = 1;
    }
    // Every 50th Tutor text holds the word once, and no page is broken.
    if (matches != static_cast<size_t>(n / 50)) {
      std::fprintf(stderr, "search_bench: %zu matches where %lld were expected\n", matches,
                   static_cast<long long>(n / 50));
      code = 1;
    }
    report.Add({"search per record", n, searched / static_cast<double>(n), walk / static_cast<double>(n)});
    report.Add({"search vs walk into one buffer", n, searched / static_cast<double>(n),
                buffered_walk / static_cast<double>(n)});
    std::printf(
        "search / walk = %.2f (goal: at most 2; %zu bytes read per walk); against the walk reading into one "
        "buffer %.2f\n",
        searched / walk, bytes, searched / buffered_walk);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "search_bench: %s\n", error.what());
    code = 1;
  }
  kestrel::engine::TFileSession::End();
  std::filesystem::remove_all(pattern);
  const int written = report.Finish();
  return code != 0 ? code : written;
}
