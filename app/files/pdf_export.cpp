#include "app/files/pdf_export.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <stdexcept>

#include "export/page_document.h"
#include "export/pdf_outline.h"
#include "richbar/richedit/rich_text_document.h"

namespace kestrel::app::files {
namespace {

// The editor's pixels: 96 per inch, which the page documents are laid out in.
constexpr int kResolution = 96;
constexpr double kPointsPerPixel = 72.0 / kResolution;
// Less than the 15 mm margin (57 pixels).
constexpr double kHangingPixels = 40;

// Draws documents one below the other, starting a new page where one is full.
class TPageFlow {
 public:
  explicit TPageFlow(QPdfWriter& writer) : writer_(writer), painter_(&writer) {
    if (!painter_.isActive()) throw std::runtime_error("cannot start");
    width_ = writer.width();
    height_ = writer.height();
    const QPageLayout layout = writer.pageLayout();
    page_top_points_ = layout.fullRect(QPageLayout::Point).height() - layout.marginsPoints().top();
  }

  double Width() const { return width_; }
  size_t Page() const { return page_; }
  // Points from the bottom edge of the page to where the next document starts.
  double TopPoints() const { return page_top_points_ - y_ * kPointsPerPixel; }

  // Starts a new page unless `needed` pixels fit below what is drawn.
  void KeepRoom(double needed) {
    if (y_ > 0 && y_ + needed > height_) NewPage();
  }

  void Draw(QTextDocument& document) {
    document.setTextWidth(width_);
    const double total = document.size().height();
    double offset = 0;
    while (offset < total) {
      double cut = CutAbove(document, offset, offset + (height_ - y_));
      if (cut <= offset && y_ > 0) {
        NewPage();
        continue;
      }
      // A line taller than a page is cut where the page ends.
      if (cut <= offset) cut = offset + height_;
      painter_.save();
      painter_.translate(0, y_ - offset);
      // Bullets of paragraphs without indent hang into the page's margin.
      document.drawContents(&painter_,
                            QRectF(-kHangingPixels, offset, width_ + kHangingPixels, cut - offset));
      painter_.restore();
      y_ += cut - offset;
      offset = cut;
      if (offset < total) NewPage();
    }
  }

  bool End() { return painter_.end(); }

 private:
  // The lowest line end of `document` between `from` and `limit`, or `from`
  // when no line ends there; the document's end when it is above `limit`.
  static double CutAbove(QTextDocument& document, double from, double limit) {
    const double total = document.size().height();
    if (total <= limit) return total;
    double cut = from;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      const QRectF box = layout->blockBoundingRect(block);
      if (box.top() > limit) break;
      const QTextLayout* lines = block.layout();
      for (int i = 0; i < lines->lineCount(); ++i) {
        const double bottom = box.top() + lines->lineAt(i).y() + lines->lineAt(i).height();
        if (bottom <= limit && bottom > cut) cut = bottom;
      }
    }
    return cut;
  }

  void NewPage() {
    writer_.newPage();
    ++page_;
    y_ = 0;
  }

  QPdfWriter& writer_;
  QPainter painter_;
  double width_ = 0;
  double height_ = 0;
  double page_top_points_ = 0;
  size_t page_ = 0;
  double y_ = 0;
};

void Heading(QTextDocument& document, const QString& text, double points) {
  QTextCursor cursor(&document);
  QTextCharFormat format;
  format.setFontPointSize(points);
  format.setFontWeight(QFont::Bold);
  QTextBlockFormat block;
  block.setTopMargin(points * 0.6);
  block.setBottomMargin(points * 0.3);
  cursor.setBlockFormat(block);
  cursor.insertText(text, format);
}

}  // namespace

exporting::TExportReport ExportPdf(exporting::TTopicSource& source, const QString& file,
                                   const exporting::TExportProgress& progress) {
  const std::string name = QFile::encodeName(file).toStdString();
  exporting::TExportReport report;
  std::vector<exporting::TOutlineEntry> outline;
  {
    QPdfWriter writer(file);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setCreator(QStringLiteral("Kestrel"));
    std::optional<TPageFlow> flow;
    try {
      flow.emplace(writer);
    } catch (const std::runtime_error&) {
      throw std::runtime_error("Cannot write " + name + "; nothing was exported.");
    }
    const size_t total = source.Count();
    if (total == 0) {
      QTextDocument empty;
      empty.setPlainText(QStringLiteral("The knowledge base holds no topics."));
      flow->Draw(empty);
    }
    bool stopped = false;
    source.Walk([&](const schema::TMemoryTreeNode& node, int depth) {
      if (stopped) return;
      exporting::TTopicPages topic = source.Read(node);
      const QString caption = QString::fromStdString(topic.caption);
      QTextDocument heading;
      Heading(heading, caption, std::max(20.0 - 2.0 * depth, 11.0));
      // A heading is not left alone at the foot of a page.
      flow->KeepRoom(heading.size().height() + 40);
      outline.push_back({depth, topic.caption, flow->Page(), flow->TopPoints()});
      flow->Draw(heading);
      for (const auto& [label, page] : {std::pair{"", &topic.tutor}, std::pair{"Notes", &topic.notes},
                                        std::pair{"Example", &topic.example}}) {
        if (exporting::IsBlank(*page)) continue;
        if (*label != '\0') {
          QTextDocument title;
          Heading(title, QString::fromUtf8(label), 10);
          flow->KeepRoom(title.size().height() + 40);
          flow->Draw(title);
        }
        QTextDocument document;
        richbar::richedit::FromModel(*page, document);
        flow->Draw(document);
      }
      for (std::string& problem : topic.problems) report.problems.push_back(std::move(problem));
      ++report.topics;
      if (progress && !progress(report.topics, total)) stopped = report.cancelled = true;
    });
    if (!flow->End()) throw std::runtime_error("Cannot write " + name + ".");
  }
  exporting::AddPdfOutline(name, outline);
  return report;
}

}  // namespace kestrel::app::files
