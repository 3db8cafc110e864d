/*
 * Writes a topic tree to disk, as linked HTML pages or as nested folders of Markdown files. Both
 * exports work inside one callback of Walk and rely on a parent coming before its children, with
 * depth growing by at most one per step: the index nesting, the trail of parents and the stack of
 * folders are all adjusted from that depth. A topic is read, turned into one text, written, and
 * only then counted and reported. A stop from the progress callback sets a flag that makes later
 * callbacks return at once. The HTML index grows in memory and is written last, also after a stop.
 */
#include "export/tree_export.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "export/file_names.h"
#include "export/html_writer.h"
#include "export/markdown_writer.h"
#include "export/page_document.h"

namespace kestrel::exporting {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStyle =
    "body{font-family:sans-serif;max-width:50em;margin:1em auto;padding:0 1em}"
    "table{border-collapse:collapse}td{border:1px solid #999;padding:2px 6px;vertical-align:top}"
    ".tab{white-space:pre}.kept{color:#777}";

// Leaves body and html open, so the caller has to append the closing tags. The title is escaped
// here and must arrive as plain text.
std::string HtmlHead(std::string_view title) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
         "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

// Without a limit the last page of a 3000-topic chain would carry 2999 parent links, and all its
// pages together about 4.5 million.
constexpr size_t kTrailLength = 8;

// Built from the id alone, so topics with equal captions stay apart and a page can link to a child
// whose page is not written yet.
std::string TopicFileName(int32_t id) { return "topic-" + std::to_string(id) + ".html"; }

// Writes each picture of one topic as a file of its own, numbered from 1.
class TPictureFiles final : public TPictureSink {
 public:
  TPictureFiles(fs::path folder, std::string address_prefix, int32_t id)
      : folder_(std::move(folder)), prefix_(std::move(address_prefix)), id_(id) {}

  std::string Save(const content::rtf::TPicture& picture) override {
    // Waiting for the first picture keeps a topic without pictures from making the folder.
    if (next_ == 1) MakeFolder(folder_);
    // The second PNG of topic 12 becomes 12-2.png; the id keeps apart the topics that share this
    // folder.
    const std::string name = std::to_string(id_) + "-" + std::to_string(next_++) + PictureExtension(picture);
    WriteExportFile(folder_ / name, picture.data);
    // The address as seen from the page, which differs from the place on disk in folder_.
    return prefix_ + name;
  }

 private:
  fs::path folder_;
  std::string prefix_;
  int32_t id_;
  int next_ = 1;
};

// Called after the topic's file is written, so a topic at which the callback says stop still
// counts. Returns false once the export is to end; an empty callback lets it run through.
bool Report(TExportReport& report, const TExportProgress& progress, size_t total) {
  ++report.topics;
  if (progress && !progress(report.topics, total)) report.cancelled = true;
  return !report.cancelled;
}

void Collect(TExportReport& report, TTopicPages& topic) {
  for (std::string& problem : topic.problems) report.problems.push_back(std::move(problem));
}

// A YAML double-quoted scalar.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative and be escaped as
    // control characters. As unsigned they pass unchanged, while a newline becomes \x0A.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

TExportReport ExportHtml(TTopicSource& source, const fs::path& folder, const TExportProgress& progress) {
  PrepareExportFolder(folder);
  const fs::path topics = folder / "topics";
  MakeFolder(topics);
  TExportReport report;
  const size_t total = source.Count();

  std::string index = HtmlHead("Knowledge base") + "<h1>Knowledge base</h1>\n";
  int open_depth = -1;  // lists open in the index, minus one
  // Parents' captions, for the trail of links on each page.
  std::vector<std::pair<int32_t, std::string>> trail;
  bool stopped = false;
  source.Walk([&](const schema::TMemoryTreeNode& node, int depth) {
    if (stopped) return;
    // An item stays open until the next topic shows whether a child list belongs inside it. For
    // depths 0, 1, 0 the second topic opens a list within the first item, and the third closes
    // that list here and then the first item below.
    while (open_depth > depth) {
      index += "</li>\n</ul>\n";
      --open_depth;
    }
    if (open_depth == depth) {
      index += "</li>\n";
    } else {
      index += "<ul>\n";
      open_depth = depth;
    }
    index +=
        "<li><a href=\"topics/" + TopicFileName(node.Key()) + "\">" + HtmlEscape(node.Caption()) + "</a>";

    // Drops what the previous branch left, so the trail holds exactly this topic's parents; the
    // topic itself is added once its page is done.
    trail.resize(static_cast<size_t>(depth));
    TTopicPages topic = source.Read(node);
    // One sink serves all three sections, so picture numbers run on from Tutor to Example instead
    // of starting over and overwriting files.
    TPictureFiles pictures(topics / "pictures", "pictures/", node.Key());
    std::string page = HtmlHead(topic.caption) + "<nav><a href=\"../index.html\">Contents</a>";
    // The nearest parents only: a page of a deep chain stays small.
    const size_t shown = std::min(trail.size(), kTrailLength);
    if (shown < trail.size()) page += " &rsaquo; &hellip;";
    // With 10 parents, shown is 8 and the links run from trail[2] to trail[9], after the ellipsis.
    for (size_t i = trail.size() - shown; i < trail.size(); ++i) {
      page += " &rsaquo; <a href=\"" + TopicFileName(trail[i].first) + "\">" + HtmlEscape(trail[i].second) +
              "</a>";
    }
    page += "</nav>\n<h1>" + HtmlEscape(topic.caption) + "</h1>\n";
    // The pairs hold pointers because an initializer list would otherwise copy the three
    // documents.
    for (const auto& [heading, document] :
         {std::pair{"Tutor", &topic.tutor}, std::pair{"Notes", &topic.notes},
          std::pair{"Example", &topic.example}}) {
      page += std::string("<section>\n<h2>") + heading + "</h2>\n" +
              (IsBlank(*document) ? std::string() : HtmlBody(*document, pictures)) + "</section>\n";
    }
    if (!node.Children().empty()) {
      page += "<h2>Topics below</h2>\n<ul>\n";
      for (const auto& child : node.Children()) {
        page += "<li><a href=\"" + TopicFileName(child->Key()) + "\">" + HtmlEscape(child->Caption()) +
                "</a></li>\n";
      }
      page += "</ul>\n";
    }
    page += "</body>\n</html>\n";
    WriteExportFile(topics / TopicFileName(node.Key()), page);
    Collect(report, topic);
    trail.emplace_back(node.Key(), node.Caption());
    stopped = !Report(report, progress, total);
  });
  // Closes what the last topic left open; with no topics open_depth is still -1 and nothing is
  // added.
  for (; open_depth >= 0; --open_depth) index += "</li>\n</ul>\n";
  if (total == 0) index += "<p>The knowledge base holds no topics.</p>\n";
  index += "</body>\n</html>\n";
  WriteExportFile(folder / "index.html", index);
  return report;
}

TExportReport ExportMarkdown(TTopicSource& source, const fs::path& folder, const TExportProgress& progress) {
  PrepareExportFolder(folder);
  TExportReport report;
  const size_t total = source.Count();
  // One folder on the path to the current topic: levels[d] takes the topics of depth d, with the
  // names already claimed there and the last order given.
  struct TLevel {
    fs::path folder;
    TNameClaims claims{".md"};
    int order = 0;
  };
  std::vector<TLevel> levels;
  levels.push_back({folder, TNameClaims(".md"), 0});
  // No topic takes the pictures' folder.
  levels.front().claims.Claim(kMarkdownPictureFolder);
  // The folder of each node that has children, made when its first child is written.
  bool stopped = false;
  source.Walk([&](const schema::TMemoryTreeNode& node, int depth) {
    if (stopped) return;
    while (levels.size() > static_cast<size_t>(depth) + 1) levels.pop_back();
    // After the pops this is the folder for the topic's depth: going from depth 2 back to 0 leaves
    // only the first level. The push_back below may move the vector's elements, so the reference
    // must not be used after it.
    TLevel& level = levels.back();
    // The same stem names the topic's file and the folder for its children, so it is claimed once.
    const std::string stem = level.claims.Claim(node.Caption());
    ++level.order;

    TTopicPages topic = source.Read(node);
    std::string up;
    // One step up per level: a topic at depth 2 reaches its pictures through ../../_pictures/.
    for (int i = 0; i < depth; ++i) up += "../";
    TPictureFiles pictures(folder / kMarkdownPictureFolder, up + std::string(kMarkdownPictureFolder) + "/",
                           node.Key());
    std::string text = "---\nid: " + std::to_string(topic.id) + "\ntitle: " + Quoted(topic.caption) +
                       "\nstatus: " + (topic.status ? std::to_string(*topic.status) : "null") +
                       "\ndate: " + topic.modified.value_or("null") +
                       "\norder: " + std::to_string(level.order) + "\n---\n\n";
    text += MarkdownText(topic.tutor, pictures);
    for (const auto& [heading, page] :
         {std::pair{"Notes", &topic.notes}, std::pair{"Example", &topic.example}}) {
      if (IsBlank(*page)) continue;
      text += std::string("\n## ") + heading + "\n\n" + MarkdownText(*page, pictures);
    }
    WriteExportFile(level.folder / (stem + ".md"), text);
    Collect(report, topic);
    if (!node.Children().empty()) {
      const fs::path below = level.folder / stem;
      MakeFolder(below);
      // Pushed only for a topic with children, whose first child comes next and finds its folder
      // on top of the stack.
      levels.push_back({below, TNameClaims(".md"), 0});
    }
    stopped = !Report(report, progress, total);
  });
  return report;
}

}  // namespace kestrel::exporting
