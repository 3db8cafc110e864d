/*
 * Reads just enough of a PDF to find its catalog and page objects, then appends new objects, a
 * cross-reference section and a trailer. TPdfFile does the reading: its constructor follows
 * startxref to the table and trailer, and Dictionary and Pages then look objects up by the offsets
 * found there. AddPdfOutline numbers the new objects from the old /Size, links them by depth and
 * builds the whole update in memory. The file is opened for writing only after that, so a refusal
 * while reading or linking leaves it as it was.
 */
#include "export/pdf_outline.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "base/text_encoding.h"

namespace kestrel::exporting {
namespace {

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& why) {
  throw std::runtime_error("Cannot add bookmarks to " + file.string() + ": " + why + ".");
}

// The number after `key` in the dictionary text, e.g. "/Root 1 0 R" gives 1.
long NumberAfter(const std::string& text, const std::string& key, size_t from = 0) {
  // A missing key gives -1 and a key without digits after it 0, so callers test for a number above
  // 0.
  const size_t at = text.find(key, from);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// The parts of the file the outline needs, read where they lie: the file is
// never held whole, so a PDF of any size costs only its cross-reference
// table and the page tree.
class TPdfFile {
 public:
  explicit TPdfFile(std::filesystem::path path) : path_(std::move(path)), in_(path_, std::ios::binary) {
    if (!in_) Refuse(path_, "it cannot be read");
    in_.seekg(0, std::ios::end);
    length_ = static_cast<size_t>(in_.tellg());
    const size_t tail_at = length_ > 1024 ? length_ - 1024 : 0;
    const std::string tail = Read(tail_at, length_ - tail_at);
    // The last startxref counts, because each incremental update appends one of its own.
    const size_t start_at = tail.rfind("startxref");
    if (start_at == std::string::npos) Refuse(path_, "it has no cross-reference table");
    xref_ = std::strtol(tail.c_str() + start_at + 9, nullptr, 10);
    // A file with a cross-reference stream has an object at this offset instead of the word "xref"
    // and is refused here.
    if (xref_ <= 0 || static_cast<size_t>(xref_) >= length_ || Read(xref_, 4) != "xref") {
      Refuse(path_, "its cross-reference table is not where the file says");
    }
    // The table and the trailer run from the table's start to startxref.
    const std::string table = Read(xref_, tail_at + start_at - xref_);
    const size_t trailer_at = table.find("trailer");
    if (trailer_at == std::string::npos) Refuse(path_, "it has no trailer");
    trailer_ = table.substr(trailer_at);
    size_ = NumberAfter(trailer_, "/Size");
    root_ = NumberAfter(trailer_, "/Root");
    if (size_ <= 0 || root_ <= 0) Refuse(path_, "its trailer names no catalog");
    // Needs size_, which sets how many offsets are kept; the 4 skips the word "xref".
    ReadXref(table.substr(4, trailer_at - 4));
  }

  // The dictionary of object `number`, from "<<" to its ">>".
  std::string Dictionary(long number) {
    if (number <= 0 || number >= static_cast<long>(offsets_.size()) || offsets_[number] == 0) {
      Refuse(path_, "object " + std::to_string(number) + " is missing");
    }
    std::string text;
    size_t end = std::string::npos;
    // Read on in pieces until the object's end: a page tree's dictionary
    // lists every page.
    for (size_t at = offsets_[number]; end == std::string::npos && at < length_; at += kPiece) {
      text += Read(at, std::min(kPiece, length_ - at));
      // The search covers all the text read so far, so an "endobj" split between two pieces is
      // still found.
      end = text.find("endobj");
    }
    const size_t open = text.find("<<");
    if (end == std::string::npos || open == std::string::npos || open > end) {
      Refuse(path_, "object " + std::to_string(number) + " is no dictionary");
    }
    // The last ">>" before the object's end closes the outermost dictionary, so nested ones stay
    // inside the result.
    const size_t close = text.rfind(">>", end);
    return text.substr(open, close + 2 - open);
  }

  // The page objects in order, from the page tree.
  std::vector<long> Pages() {
    std::vector<long> pages;
    std::vector<long> pending = {NumberAfter(Dictionary(root_), "/Pages")};
    // Depth first, the kids of a node in order, without recursion.
    while (!pending.empty()) {
      const long node = pending.back();
      pending.pop_back();
      const std::string dictionary = Dictionary(node);
      const size_t kids = dictionary.find("/Kids");
      if (kids == std::string::npos) {
        pages.push_back(node);
        continue;
      }
      const size_t open = dictionary.find('[', kids);
      const size_t close = dictionary.find(']', open);
      // The kids are triples such as "3 0 R 4 0 R", of which the object numbers 3 and 4 are kept.
      std::istringstream refs(dictionary.substr(open + 1, close - open - 1));
      std::vector<long> children;
      long number = 0, generation = 0;
      std::string r;
      while (refs >> number >> generation >> r) children.push_back(number);
      if (pages.size() + pending.size() + children.size() > offsets_.size())
        Refuse(path_, "its page tree loops");
      // Pushed in reverse so that the first kid is on top and is handled next, which keeps the
      // page order.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return pages;
  }

  long Size() const { return size_; }
  long Root() const { return root_; }
  long Xref() const { return xref_; }
  const std::string& Trailer() const { return trailer_; }
  size_t Length() const { return length_; }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  std::string Read(size_t at, size_t count) {
    std::string bytes(count, '\0');
    // A read that ran into the end of the file leaves the stream failed, and the next one would
    // get nothing without this.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in_.gcount()));
    return bytes;
  }

  void ReadXref(const std::string& text) {
    std::istringstream table(text);
    offsets_.assign(static_cast<size_t>(size_), 0);
    long first = 0, count = 0;
    while (table >> first >> count) {
      for (long i = 0; i < count; ++i) {
        long offset = 0, generation = 0;
        std::string kind;
        if (!(table >> offset >> generation >> kind)) Refuse(path_, "its cross-reference table is cut short");
        // A subsection headed "5 2" describes objects 5 and 6. Free entries keep offset 0, which
        // Dictionary takes as missing.
        if (kind == "n" && first + i < size_) offsets_[first + i] = static_cast<size_t>(offset);
      }
    }
  }

  // Declared before in_, which opens the file by this member once the constructor's argument has
  // been moved into it.
  std::filesystem::path path_;
  std::ifstream in_;
  size_t length_ = 0;
  long xref_ = 0;
  std::string trailer_;
  long size_ = 0;
  long root_ = 0;
  std::vector<size_t> offsets_;
};

// A text string as UTF-16BE in hexadecimal, which holds any character.
std::string TextString(const std::string& utf8) {
  std::string hex = "<FEFF";
  char unit[16];
  size_t at = 0;
  while (at < utf8.size()) {
    char32_t code = 0;
    const size_t length = base::Utf8SequenceAt(utf8, at, &code);
    // A byte that starts no valid sequence becomes U+FFFD and is stepped over singly, so the loop
    // always moves on.
    if (length == 0) {
      code = 0xFFFD;
      ++at;
    } else {
      at += length;
    }
    if (code < 0x20) code = ' ';
    // Characters above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      std::snprintf(unit, sizeof unit, "%04X%04X", static_cast<unsigned>(0xD800 + (code >> 10)),
                    static_cast<unsigned>(0xDC00 + (code & 0x3FF)));
    } else {
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(code));
    }
    hex += unit;
  }
  return hex + ">";
}

}  // namespace

void AddPdfOutline(const std::filesystem::path& file, const std::vector<TOutlineEntry>& entries) {
  std::string catalog;
  std::vector<long> pages;
  TPdfFile pdf(file);
  pages = pdf.Pages();
  catalog = pdf.Dictionary(pdf.Root());
  // /Size is one above the highest object number, so with /Size 12 and three entries the root is
  // 12, the items are 13 to 15 and the new size is 16.
  const long outline_root = pdf.Size();
  const auto item = [&](size_t i) { return outline_root + 1 + static_cast<long>(i); };

  // Each item's parent, neighbours and children, from the depths.
  const size_t count = entries.size();
  // These hold object numbers, not indexes into entries, with 0 for none.
  std::vector<long> parent(count), prev(count, 0), next(count, 0), first(count, 0), last(count, 0);
  std::vector<long> descendants(count, 0);
  long root_first = 0, root_last = 0;
  std::vector<size_t> open;  // the last item of each depth
  for (size_t i = 0; i < count; ++i) {
    if (entries[i].page >= pages.size())
      Refuse(file, "a bookmark names page " + std::to_string(entries[i].page + 1));
    // A depth that skips levels is cut to one below the previous entry, and a negative one to 0:
    // depths 0 and 3 are read as 0 and 1.
    const size_t depth = std::min(static_cast<size_t>(std::max(entries[i].depth, 0)), open.size());
    open.resize(depth);
    parent[i] = open.empty() ? outline_root : item(open.back());
    for (size_t ancestor : open) ++descendants[ancestor];
    const size_t parent_index = open.empty() ? 0 : open.back();
    long& parent_last = open.empty() ? root_last : last[parent_index];
    long& parent_first = open.empty() ? root_first : first[parent_index];
    // With depths 0, 1, 1, 0 and the root at 12, item 13 ends up with first 14, last 15, next 16
    // and two descendants.
    if (parent_last != 0) {
      prev[i] = parent_last;
      next[static_cast<size_t>(parent_last - outline_root - 1)] = item(i);
    } else {
      parent_first = item(i);
    }
    parent_last = item(i);
    open.push_back(i);
  }

  // The line break parts the first object from whatever ends the old file, and is counted in the
  // offsets.
  std::string update = "\n";
  std::vector<std::pair<long, size_t>> offsets;
  const auto object = [&](long number, const std::string& body) {
    offsets.emplace_back(number, pdf.Length() + update.size());
    update += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  };
  std::string outlines = "<</Type /Outlines /Count " + std::to_string(count);
  if (count > 0)
    outlines += " /First " + std::to_string(root_first) + " 0 R /Last " + std::to_string(root_last) + " 0 R";
  object(outline_root, outlines + ">>");
  char top[32];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(top, sizeof top, "%.2f", entries[i].top);
    std::string body =
        "<</Title " + TextString(entries[i].title) + " /Parent " + std::to_string(parent[i]) + " 0 R";
    if (prev[i]) body += " /Prev " + std::to_string(prev[i]) + " 0 R";
    if (next[i]) body += " /Next " + std::to_string(next[i]) + " 0 R";
    if (first[i]) {
      // Negative: the item's children are shown closed.
      body += " /First " + std::to_string(first[i]) + " 0 R /Last " + std::to_string(last[i]) +
              " 0 R /Count -" + std::to_string(descendants[i]);
    }
    body += " /Dest [" + std::to_string(pages[entries[i].page]) + " 0 R /XYZ 0 " + top + " null]>>";
    object(item(i), body);
  }
  // Goes in just before the closing ">>", with which Dictionary's result ends.
  catalog.insert(catalog.size() - 2,
                 " /Outlines " + std::to_string(outline_root) + " 0 R /PageMode /UseOutlines ");
  object(pdf.Root(), catalog);

  const size_t xref_at = pdf.Length() + update.size();
  update += "xref\n";
  char line[32];
  for (const auto& [number, offset] : offsets) {
    // An entry must be exactly 20 bytes, which the blank before the line feed makes up.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    update += std::to_string(number) + " 1\n" + line;
  }
  const long new_size = outline_root + 1 + static_cast<long>(count);
  std::string trailer =
      "<</Size " + std::to_string(new_size) + " /Root " + std::to_string(pdf.Root()) + " 0 R";
  const long info = NumberAfter(pdf.Trailer(), "/Info");
  if (info > 0) trailer += " /Info " + std::to_string(info) + " 0 R";
  // Leads readers to the old table for the objects that are not written anew.
  trailer += " /Prev " + std::to_string(pdf.Xref()) + ">>";
  update += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";

  std::ofstream out(file, std::ios::binary | std::ios::app);
  out.write(update.data(), static_cast<std::streamsize>(update.size()));
  // Closed before the test so that a failure to flush the last bytes is seen too.
  out.close();
  if (!out) Refuse(file, "the bookmarks cannot be written");
}

}  // namespace kestrel::exporting
