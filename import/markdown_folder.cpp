/*
 * Turns a folder tree into a topic tree by a recursive walk. Read gathers one folder's entries in
 * a map that joins a folder and a page file of the same name, then makes topics of the pairs: the
 * page is converted, the folder is read one level deeper, and the siblings are sorted last. Files
 * that are no page are only noted, since a page read later may show them as pictures;
 * ReportOtherFiles names the rest once the walk is done. An unusable page file costs a line in the
 * report, while an unreadable folder ends the import.
 */
#include "import/markdown_folder.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "base/text.h"
#include "content/rtf/code_page.h"
#include "content/rtf/rtf_reader.h"
#include "import/document_builder.h"
#include "import/markdown_page.h"
#include "import/page_limits.h"

namespace kestrel::import {

namespace rtf = content::rtf;

namespace {

namespace fs = std::filesystem;

enum class TFileKind { kMarkdown, kText, kOther };

TFileKind KindOf(const fs::path& file) {
  const std::string extension = base::LowerAscii(file.extension().string());
  if (extension == ".md" || extension == ".markdown") return TFileKind::kMarkdown;
  if (extension == ".txt") return TFileKind::kText;
  return TFileKind::kOther;
}

// One caption's entries: the folder of that name and the page file.
struct TEntryPair {
  // The name as spelled on disk. A title in the front matter changes the topic's caption but not
  // this, so report places keep following the file names.
  std::string caption;
  std::optional<fs::path> folder;
  std::optional<fs::path> page;
};

// "%20" and the like in a link target as the bytes they stand for.
std::string PercentDecoded(const std::string& target) {
  std::string text;
  for (size_t i = 0; i < target.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    // Both digits must be there, or the % stays as it is: in "a%20b" the digits 2 and 0 give 2 *
    // 16 + 0 = 32, a space, while "50%" is unchanged.
    if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
      text += static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      i += 2;
    } else {
      text += target[i];
    }
  }
  return text;
}

class TFolderReader {
 public:
  TFolderReader(const fs::path& root, TImportReport& report) : root_(fs::weakly_canonical(root)), report_(report) {}

  std::vector<TImportedTopic> Read(const fs::path& folder, const std::string& place, size_t depth) {
    // The folder being imported is depth 0, so 100 levels below it are read and the 101st is
    // refused.
    if (depth > kMaxTreeDepth) {
      throw EImportError(place + ": folders are nested deeper than " + std::to_string(kMaxTreeDepth) +
                         " levels; nothing was imported.");
    }
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) throw EImportError("Cannot read the folder " + folder.string() + ": " + error.message() +
                                  "; nothing was imported.");
    // Sorted by caption, ignoring case, then as spelled.
    std::map<std::pair<std::string, std::string>, TEntryPair> pairs;
    // A failed increment yields the end iterator, so the loop stops and the test after it sees the
    // error; increment also resets whatever the calls in the body left in `error`.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::directory_entry& entry = *entries;
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) continue;
      const std::string entry_place = Join(place, name);
      // Links are tested first because is_directory and is_regular_file follow them.
      if (entry.is_symlink(error)) {
        report_.NotKept(entry_place, "link left out (links are not followed)");
      } else if (entry.is_directory(error)) {
        // The key joins "Name" with "Name.md"; "name.md" has another key and so becomes a topic of
        // its own.
        TEntryPair& pair = pairs[{base::LowerAscii(name), name}];
        pair.caption = name;
        pair.folder = entry.path();
      } else if (entry.is_regular_file(error) && KindOf(entry.path()) != TFileKind::kOther) {
        const std::string stem = entry.path().stem().string();
        TEntryPair& pair = pairs[{base::LowerAscii(stem), stem}];
        if (pair.page) {
          report_.NotKept(entry_place, "left out: another file gives the topic " + stem + " its page");
          continue;
        }
        pair.caption = stem;
        pair.page = entry.path();
      } else {
        others_.emplace_back(fs::weakly_canonical(entry.path(), error), entry_place);
      }
    }
    if (error) throw EImportError("Cannot read the folder " + folder.string() + ": " + error.message() +
                                  "; nothing was imported.");

    // Siblings whose front matter gives their order come first, in it; the
    // others follow in the order of their names.
    std::vector<std::pair<long, TImportedTopic>> topics;
    for (auto& [key, pair] : pairs) {
      TImportedTopic topic;
      topic.caption = rtf::DecodePlainText(pair.caption);
      const std::string topic_place = Join(place, pair.caption);
      std::optional<long> order;
      // A refused page drops the topic only when no folder shares its name; otherwise the topic
      // stays, without a page, to hold the children.
      if (pair.page && !ReadPage(*pair.page, Join(place, pair.page->filename().string()), topic, order)) {
        if (!pair.folder) continue;
      }
      if (pair.folder) {
        topic.children = Read(*pair.folder, topic_place, depth + 1);
        // A folder of pictures and other files only (as a Markdown export
        // keeps its pictures) is no topic; its files are reported unless a
        // page shows them.
        if (!pair.page && topic.children.empty() && HoldsFiles(*pair.folder)) continue;
      }
      // Counted over the whole walk, not per folder, so the import stops while the tree is still
      // growing.
      if (++topics_read_ > kMaxTopics) {
        throw EImportError("More than " + std::to_string(kMaxTopics) + " topics; nothing was imported.");
      }
      // Without an order the topic gets the largest long and goes behind the ordered ones; the
      // stable sort keeps name order among equals. Siblings a (order 2), b (none) and c (order 1)
      // come out as c, a, b.
      topics.emplace_back(order.value_or(std::numeric_limits<long>::max()), std::move(topic));
    }
    std::stable_sort(topics.begin(), topics.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TImportedTopic> ordered;
    ordered.reserve(topics.size());
    for (auto& [order, topic] : topics) ordered.push_back(std::move(topic));
    return ordered;
  }

  // Files that are neither pages nor pictures of a page are reported.
  void ReportOtherFiles() {
    for (const auto& [file, place] : others_) {
      if (!shown_.contains(file)) report_.NotKept(place, "left out: neither Markdown (.md) nor text (.txt)");
    }
  }

 private:
  static std::string Join(const std::string& place, const std::string& name) {
    return place.empty() ? name : place + "/" + name;
  }

  // Any entry whose name does not start with "." counts, subfolders too, so a folder holding only
  // a folder of pictures is dropped as well, while an empty folder becomes a topic.
  static bool HoldsFiles(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
      if (!entry->path().filename().string().starts_with(".")) return true;
    }
    return false;
  }

  // False when the file is refused; the report says why. A Markdown page's
  // front matter may give the topic its caption and its place among its
  // siblings.
  bool ReadPage(const fs::path& file, const std::string& place, TImportedTopic& topic, std::optional<long>& order) {
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    if (error) {
      report_.NotKept(place, "left out: " + error.message());
      return false;
    }
    if (size > kMaxMarkdownFileBytes) {
      report_.NotKept(place, "left out: " + std::to_string(size) + " bytes, more than the " +
                                 std::to_string(kMaxMarkdownFileBytes >> 20) + " MB a page file may have");
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that became shorter since its size was taken fails here, because read must fill the
    // whole string; an empty file asks for zero bytes and passes.
    if (!in) {
      report_.NotKept(place, "left out: it could not be read");
      return false;
    }
    const TPictureSource pictures = [&](const std::string& target) { return Picture(file.parent_path(), target); };
    if (KindOf(file) == TFileKind::kMarkdown) {
      // The front matter is read from the raw bytes; MarkdownDocument cuts the block off by
      // itself, so `text` is passed on whole.
      const TFrontMatter front_matter = ReadFrontMatter(text);
      if (front_matter.title) topic.caption = rtf::DecodePlainText(*front_matter.title);
      order = front_matter.order;
    }
    const rtf::TDocument document = KindOf(file) == TFileKind::kMarkdown ? MarkdownDocument(text, place, report_, pictures)
                                                                        : PlainTextDocument(text);
    topic.tutor_rtf = PageRtf(document, place, report_);
    return true;
  }

  // A picture file named relative to the page, inside the imported folder
  // (never above it), of PNG or JPEG bytes and at most as large as a page's
  // picture may be.
  std::optional<rtf::TPicture> Picture(const fs::path& folder, const std::string& target) {
    if (target.empty() || target.find(':') != std::string::npos || target.starts_with("/")) return std::nullopt;
    std::error_code error;
    const fs::path file = fs::weakly_canonical(folder / PercentDecoded(target), error);
    if (error) return std::nullopt;
    // Both paths are resolved, so ".." is gone, and all parts of the root must match. With the
    // root /in/docs and a page in /in/docs/a, "../img/p.png" becomes /in/docs/img/p.png and
    // passes; "../../p.png" becomes /in/p.png, differs at "docs" and is refused.
    const auto [inside, rest] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
    if (inside != root_.end() || !fs::is_regular_file(file, error)) return std::nullopt;
    const uintmax_t size = fs::file_size(file, error);
    if (error || size > rtf::kMaxPictureBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string data(static_cast<size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    if (!in) return std::nullopt;
    std::optional<rtf::TPicture> picture = PictureOf(std::move(data));
    if (picture) shown_.insert(file);
    return picture;
  }

  fs::path root_;
  // Resolved path and report place of the files left over; shown_ holds resolved paths too, or the
  // lookup between them would not match.
  std::vector<std::pair<fs::path, std::string>> others_;
  std::set<fs::path> shown_;
  TImportReport& report_;
  size_t topics_read_ = 0;
};

}  // namespace

std::vector<TImportedTopic> ReadMarkdownFolder(const fs::path& folder, TImportReport& report) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw EImportError("There is no folder " + folder.string() + "; nothing was imported.");
  }
  TFolderReader reader(folder, report);
  std::vector<TImportedTopic> topics = reader.Read(folder, "", 0);
  reader.ReportOtherFiles();
  report.topics_read = CountTopics(topics);
  return topics;
}

}  // namespace kestrel::import
