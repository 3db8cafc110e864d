/*
 * Writes a parsed rich text document as the HTML of a page body. HtmlBody hands the paragraphs to
 * a THtmlWriter, which appends to one string: Flow goes through paragraphs and tables, Paragraph
 * through runs grouped by link, and table cells lead back into Flow. Pictures go to the caller's
 * TPictureSink, and what it returns becomes the image source. Document text, link targets and
 * image sources pass through HtmlEscape, while font names are filtered separately.
 */
#include "export/html_writer.h"

#include <cstdio>
#include <optional>

#include "export/link_target.h"

namespace kestrel::exporting {

namespace rtf = content::rtf;

namespace {

// A point is 20 twips, so 720 gives "36pt"; %g leaves out needless zeros, and 30 gives "1.5pt".
std::string Points(int twips) {
  char text[32];
  std::snprintf(text, sizeof text, "%gpt", twips / 20.0);
  return text;
}

std::string Hex(const rtf::TColor& color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red, color.green, color.blue);
  return text;
}

// A font name inside a single-quoted CSS string inside a double-quoted attribute.
std::string FontFamily(std::string_view name) {
  std::string family;
  for (char c : name) {
    // These characters could end the CSS string or the attribute around it, or begin an escape or
    // an entity; they are dropped, not escaped.
    if (c == '\'' || c == '\\' || c == '"' || c == '<' || c == '>' || c == '&' || c == ';') continue;
    family += c;
  }
  return family;
}

// Serves one document: call Flow, then Take once, as Take moves the text out. The picture sink is
// held by reference and must outlive the writer.
class THtmlWriter {
 public:
  explicit THtmlWriter(TPictureSink& pictures) : pictures_(pictures) {}

  void Flow(const std::vector<rtf::TParagraph>& paragraphs) {
    // Local to the call, so a list inside a table cell opens and closes on its own, whatever the
    // outer flow is doing.
    bool in_list = false;
    for (const rtf::TParagraph& paragraph : paragraphs) {
      const bool item = paragraph.bullet && paragraph.table.empty();
      // Only a change writes a tag, so neighbouring bullet paragraphs share one list. A table
      // counts as no item and closes an open list before it is written.
      if (item != in_list) {
        out_ += item ? "<ul>\n" : "</ul>\n";
        in_list = item;
      }
      if (!paragraph.table.empty()) {
        Table(paragraph.table);
      } else {
        Paragraph(paragraph, item ? "li" : "p");
      }
    }
    if (in_list) out_ += "</ul>\n";
  }

  std::string Take() { return std::move(out_); }

 private:
  void Paragraph(const rtf::TParagraph& paragraph, std::string_view tag) {
    std::string style;
    switch (paragraph.alignment) {
      case rtf::TAlignment::kCenter:
        style += "text-align:center;";
        break;
      case rtf::TAlignment::kRight:
        style += "text-align:right;";
        break;
      case rtf::TAlignment::kJustify:
        style += "text-align:justify;";
        break;
      case rtf::TAlignment::kLeft:
        break;
    }
    if (paragraph.left_indent != 0) style += "margin-left:" + Points(paragraph.left_indent) + ";";
    if (paragraph.right_indent != 0) style += "margin-right:" + Points(paragraph.right_indent) + ";";
    if (paragraph.first_indent != 0) style += "text-indent:" + Points(paragraph.first_indent) + ";";
    out_ += "<";
    out_ += tag;
    if (!style.empty()) out_ += " style=\"" + style + "\"";
    out_ += ">";
    // A paragraph without content would collapse in a browser; the break keeps its blank line.
    if (paragraph.runs.empty()) out_ += "<br>";
    // Link returns the index after the runs it wrote, at least one further on, so the loop always
    // ends.
    for (size_t i = 0; i < paragraph.runs.size();) i = Link(paragraph.runs, i);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }

  // The runs from `first` that show one field's result, as one link when
  // the field is a link; returns the index after them.
  size_t Link(const std::vector<rtf::TRun>& runs, size_t first) {
    const std::string& field = runs[first].format.field;
    size_t end = first + 1;
    if (!field.empty()) {
      while (end < runs.size() && runs[end].format.field == field) ++end;
    }
    // Without a field, or when LinkTarget finds no target in it, the runs are written as plain
    // text with no anchor around them.
    const std::optional<std::string> target = field.empty() ? std::nullopt : LinkTarget(field);
    if (target) out_ += "<a href=\"" + HtmlEscape(*target) + "\">";
    for (size_t i = first; i < end; ++i) Run(runs[i]);
    if (target) out_ += "</a>";
    return end;
  }

  // A picture takes precedence over a kept object, and both over text, so a run yields just one of
  // them. A kept object without a description leaves no trace in the page.
  void Run(const rtf::TRun& run) {
    if (run.picture) {
      Picture(*run.picture);
      return;
    }
    if (run.kept) {
      if (!run.kept->description.empty()) {
        out_ += "<span class=\"kept\">[" + HtmlEscape(run.kept->description) + "]</span>";
      }
      return;
    }
    if (run.text.empty()) return;
    const rtf::TCharFormat& format = run.format;
    std::string style;
    if (!format.font_name.empty()) style += "font-family:'" + FontFamily(format.font_name) + "';";
    // The size is written only where it differs from the default. It is stored in half points: 25
    // gives "12.5pt".
    if (format.half_points != rtf::kDefaultHalfPoints) {
      char size[32];
      std::snprintf(size, sizeof size, "font-size:%gpt;", format.half_points / 2.0);
      style += size;
    }
    if (format.color) style += "color:" + Hex(*format.color) + ";";
    if (format.highlight) style += "background-color:" + Hex(*format.highlight) + ";";
    if (format.bold) out_ += "<b>";
    if (format.italic) out_ += "<i>";
    if (format.underline) out_ += "<u>";
    if (format.strike) out_ += "<s>";
    if (!style.empty()) out_ += "<span style=\"" + style + "\">";
    Text(run.text);
    // The tags close in the reverse order of opening, so they nest properly; a new format has to
    // be added on both sides.
    if (!style.empty()) out_ += "</span>";
    if (format.strike) out_ += "</s>";
    if (format.underline) out_ += "</u>";
    if (format.italic) out_ += "</i>";
    if (format.bold) out_ += "</b>";
  }

  void Text(std::string_view text) {
    for (char c : text) {
      if (c == '\n') {
        out_ += "<br>";
      } else if (c == '\t') {
        out_ += "<span class=\"tab\">\t</span>";
      } else {
        // Escaping byte by byte does not harm UTF-8, because HtmlEscape passes the bytes of a
        // multi-byte character through unchanged.
        out_ += HtmlEscape(std::string_view(&c, 1));
      }
    }
  }

  void Picture(const rtf::TPicture& picture) {
    out_ += "<img src=\"" + HtmlEscape(pictures_.Save(picture)) + "\" alt=\"\"";
    // The scale is a percentage: a goal width of 1440 twips at 50 gives 720, written as 36pt.
    // Unless both results are positive, no size is written and the browser uses the image's own.
    const int width = picture.goal_width * picture.scale_x / 100;
    const int height = picture.goal_height * picture.scale_y / 100;
    if (width > 0 && height > 0) {
      out_ += " style=\"width:" + Points(width) + ";height:" + Points(height) + "\"";
    }
    out_ += ">";
  }

  void Table(const std::vector<rtf::TRow>& rows) {
    out_ += "<table>\n";
    for (size_t r = 0; r < rows.size(); ++r) {
      out_ += "<tr>";
      const std::vector<rtf::TCell>& cells = rows[r].cells;
      for (size_t c = 0; c < cells.size(); ++c) {
        const rtf::TCell& cell = cells[c];
        // A continued cell writes nothing, because the cell that began the merge already covers it
        // with its colspan or rowspan.
        if (cell.horizontal == rtf::TMerge::kContinued || cell.vertical == rtf::TMerge::kContinued) continue;
        size_t columns = 1;
        // Counts the continued cells directly to the right: a first cell followed by two of them
        // gets colspan 3.
        while (c + columns < cells.size() && cells[c + columns].horizontal == rtf::TMerge::kContinued)
          ++columns;
        size_t span_rows = 1;
        if (cell.vertical == rtf::TMerge::kFirst) {
          // The rows below are matched by cell index, not by position on the page. The count stops
          // at the first row that is too short or whose cell does not continue the merge.
          while (r + span_rows < rows.size() && c < rows[r + span_rows].cells.size() &&
                 rows[r + span_rows].cells[c].vertical == rtf::TMerge::kContinued) {
            ++span_rows;
          }
        }
        out_ += "<td";
        if (columns > 1) out_ += " colspan=\"" + std::to_string(columns) + "\"";
        if (span_rows > 1) out_ += " rowspan=\"" + std::to_string(span_rows) + "\"";
        out_ += ">";
        // The call is recursive, so cells may hold lists and further tables.
        Flow(cell.paragraphs);
        out_ += "</td>";
      }
      out_ += "</tr>\n";
    }
    out_ += "</table>\n";
  }

  TPictureSink& pictures_;
  std::string out_;
};

}  // namespace

std::string PictureExtension(const rtf::TPicture& picture) {
  // Every kind other than JPEG is given the PNG extension.
  return picture.kind == rtf::TPictureKind::kJpeg ? ".jpg" : ".png";
}

std::string HtmlBody(const rtf::TDocument& document, TPictureSink& pictures) {
  THtmlWriter writer(pictures);
  writer.Flow(document.paragraphs);
  return writer.Take();
}

std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        // Control characters other than tab and newline are dropped. The cast matters where char
        // is signed: bytes from 0x80 up would be negative there and UTF-8 text would lose them.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') escaped += c;
    }
  }
  return escaped;
}

}  // namespace kestrel::exporting
