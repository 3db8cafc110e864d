// The XML form of CherryTree documents (.ctd).
#include <fstream>
#include <memory>
#include <system_error>

#include "import/cherry_document.h"
#include "import/cherry_rich_text.h"
#include "import/page_limits.h"

namespace kestrel::import {
namespace {

namespace fs = std::filesystem;

// Takes the leading digits only: "12a" gives 12, while "-5" or a missing attribute gives 0.
size_t Offset(xmlNodePtr node) {
  const std::string text = XmlAttribute(node, "char_offset");
  size_t offset = 0;
  for (char c : text) {
    // The bound is tested before multiplying: at or below (SIZE_MAX - 9) / 10, ten times the value
    // plus a digit still fits. A longer number stops at the value reached instead of wrapping
    // round.
    if (c < '0' || c > '9' || offset > (SIZE_MAX - 9) / 10) return offset;
    offset = offset * 10 + static_cast<size_t>(c - '0');
  }
  return offset;
}

// Collects the anchored objects among the node's direct children. Nested <node> elements and the
// text spans fall through to the continue; Children and CherrySpans read those.
std::vector<TCherryObject> Objects(xmlNodePtr node) {
  std::vector<TCherryObject> objects;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    TCherryObject object;
    if (IsElement(child, "encoded_png")) {
      const std::string anchor = XmlAttribute(child, "anchor");
      const std::string file_name = XmlAttribute(child, "filename");
      // One element name covers three kinds, so the order of the tests decides: an anchor
      // attribute wins over a file name, and only an element with neither has its content decoded
      // as a picture.
      if (!anchor.empty()) {
        object.kind = TCherryObject::TKind::kAnchor;
      } else if (!file_name.empty()) {
        object.kind = TCherryObject::TKind::kFile;
        object.data = file_name;
      } else {
        object.kind = TCherryObject::TKind::kPicture;
        object.data = DecodeBase64(XmlText(child));
      }
    } else if (IsElement(child, "table")) {
      object.kind = TCherryObject::TKind::kTable;
      object.cells = CherryTableCells(child);
    } else if (IsElement(child, "codebox")) {
      object.kind = TCherryObject::TKind::kCodeBox;
      object.data = XmlText(child);
    } else {
      continue;
    }
    object.offset = Offset(child);
    object.justification = XmlAttribute(child, "justification");
    objects.push_back(std::move(object));
  }
  return objects;
}

class TXmlTreeReader {
 public:
  explicit TXmlTreeReader(TImportReport& report) : report_(report) {}

  // Reads one level of the tree and calls itself for the next, so topics keep the order of their
  // elements. A throw at any depth abandons the whole tree, which is why the messages can say that
  // nothing was imported.
  std::vector<TImportedTopic> Children(xmlNodePtr parent, const std::string& place, size_t depth) {
    std::vector<TImportedTopic> topics;
    for (xmlNodePtr child = parent->children; child; child = child->next) {
      if (!IsElement(child, "node")) continue;
      // Depth starts at 0 for the root's children, so with a limit of 100 the nodes of the 101st
      // level are refused. This also bounds the recursion.
      if (depth >= kMaxTreeDepth) {
        throw EImportError("The document's nodes are nested deeper than " + std::to_string(kMaxTreeDepth) +
                           " levels; nothing was imported.");
      }
      // The counter belongs to the reader and not to the call, so the limit holds for the whole
      // document and not for each level.
      if (++topics_read_ > kMaxTopics) {
        throw EImportError("More than " + std::to_string(kMaxTopics) + " nodes; nothing was imported.");
      }
      TImportedTopic topic;
      topic.caption = XmlAttribute(child, "name");
      // Captions joined by slashes, such as "Journal/Monday", tell the report which node a loss
      // belongs to.
      const std::string topic_place = place.empty() ? topic.caption : place + "/" + topic.caption;
      const std::string syntax = XmlAttribute(child, "prog_lang");
      if (const std::string tags = XmlAttribute(child, "tags"); !tags.empty()) {
        report_.NotKept(topic_place, "tags left out: " + tags);
      }
      std::vector<TCherryObject> objects = Objects(child);
      // No syntax or "custom-colors" means formatted text. With other values the spans are joined
      // without their attributes, and all but "plain-text" are set as code.
      const content::rtf::TDocument document =
          syntax == "custom-colors" || syntax.empty()
              ? CherryRichTextDocument(CherrySpans(child), std::move(objects), topic_place, report_)
              : CherryPlainDocument(PlainText(child), syntax != "plain-text", std::move(objects), topic_place,
                                    report_);
      topic.tutor_rtf = PageRtf(document, topic_place, report_);
      topic.children = Children(child, topic_place, depth + 1);
      topics.push_back(std::move(topic));
    }
    return topics;
  }

 private:
  static std::string PlainText(xmlNodePtr node) {
    std::string text;
    for (const TCherrySpan& span : CherrySpans(node)) text += span.text;
    return text;
  }

  TImportReport& report_;
  size_t topics_read_ = 0;
};

}  // namespace

std::vector<TImportedTopic> ReadCherryTreeXml(const fs::path& file, TImportReport& report) {
  const uintmax_t size = CheckDocumentSize(file, kMaxCherryXmlBytes, "an XML document");
  std::ifstream in(file, std::ios::binary);
  // The size has passed the limit before this buffer is allocated. A file that has shrunk since
  // then makes the read fail and is refused.
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (!in) throw EImportError("Cannot read " + file.string() + "; nothing was imported.");
  std::unique_ptr<xmlDoc, TXmlDocFree> doc(ParseCherryXml(bytes, file.filename().string()));
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (!root || !IsElement(root, "cherrytree")) {
    throw EImportError(file.filename().string() + " is no CherryTree document (its root is not <cherrytree>); "
                       "nothing was imported.");
  }
  TXmlTreeReader reader(report);
  std::vector<TImportedTopic> topics = reader.Children(root, "", 0);
  // Counts nested topics too, and is set only once the whole tree has been read.
  report.topics_read = CountTopics(topics);
  return topics;
}

// Picks the reader by the extension alone, before the file is opened, so a protected document is
// refused by its name.
std::vector<TImportedTopic> ReadCherryTreeDocument(const fs::path& file, TImportReport& report) {
  const std::string extension = file.extension().string();
  if (extension == ".ctd") return ReadCherryTreeXml(file, report);
  if (extension == ".ctb") return ReadCherryTreeDatabase(file, report);
  if (extension == ".ctz" || extension == ".ctx") {
    throw EImportError(file.filename().string() +
                       " is password-protected; save it unprotected (.ctb or .ctd) first. Nothing was imported.");
  }
  throw EImportError(file.filename().string() +
                     " is no CherryTree document (.ctb or .ctd); nothing was imported.");
}

}  // namespace kestrel::import
