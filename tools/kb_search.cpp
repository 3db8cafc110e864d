// kbtool search.
#include <algorithm>
#include <iostream>
#include <string>

#include "base/text.h"
#include "search/knowledge_search.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"

namespace kestrel::tools {
namespace {

// "Topic,Notes" and the like, names in any letter case.
std::vector<search::TSearchField> ParseFields(const std::string& list) {
  constexpr search::TSearchField kAll[] = {search::TSearchField::kTopic, search::TSearchField::kContent,
                                           search::TSearchField::kExample, search::TSearchField::kNotes};
  std::vector<search::TSearchField> fields;
  size_t begin = 0;
  // The "<=" gives an empty name its turn, so an empty list or a trailing comma is rejected
  // instead of ignored. "Topic,Notes" gives 0 to 5, then 6 to 11, and ends with begin at 12.
  while (begin <= list.size()) {
    // Without another comma find() returns npos, which min() turns into the end of the list.
    const size_t end = std::min(list.find(',', begin), list.size());
    const std::string_view name = std::string_view(list).substr(begin, end - begin);
    const auto* found = std::find_if(std::begin(kAll), std::end(kAll), [&](search::TSearchField field) {
      return base::EqualsIgnoringCase(search::FieldName(field), name);
    });
    if (found == std::end(kAll)) {
      throw EUsageError("--fields takes Topic, Content, Example and Notes separated by commas, not '" +
                        std::string(name) + "'");
    }
    // A field named twice is searched once, at the place of its first mention.
    if (std::find(fields.begin(), fields.end(), *found) == fields.end()) fields.push_back(*found);
    begin = end + 1;
  }
  return fields;
}

}  // namespace

bool Search(TCommandLine& line, std::ostream& out, std::ostream& err) {
  line.Require({"--fields"}, {"--case", "--words"}, {"TEXT"});
  search::TSearchQuery query;
  query.text = line.Argument(0);
  if (query.text.empty()) throw EUsageError("there is no text to search for");
  query.options.match_case = line.Flag("--case");
  query.options.whole_words = line.Flag("--words");
  // Without --fields the query keeps the fields it was constructed with.
  if (const std::optional<std::string> fields = line.Value("--fields")) query.fields = ParseFields(*fields);
  const TTablePath path = SplitTablePath(line.KnowledgeBase());
  search::TKnowledgeSearch searcher(path.directory, path.name, query);
  bool sound = true;
  // Must be set before Run, which reports through it. It captures locals by reference, so it is
  // valid only during this call.
  searcher.OnMatch = [&](const search::TSearchMatch& match) {
    const std::string field(search::FieldName(match.field));
    // A match with an error stands for a page that could not be read. It goes to `err` and makes
    // the result false, while the matches reported after it are still printed.
    if (!match.error.empty()) {
      err << "kbtool: record " << match.id << ", " << field << " cannot be read: " << match.error << "\n";
      sound = false;
      return;
    }
    out << match.id << "\t" << field << "\t" << match.before << "[" << match.match << "]" << match.after
        << "\n";
  };
  searcher.Run();
  return sound;
}

}  // namespace kestrel::tools
