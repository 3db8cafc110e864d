// TRichEdit: the rich-text editor of a page. Loads and saves RTF streams
// (plain text when a stream is not RTF), detects links in its text without
// writing them into the RTF, reports clicks on them and prints.
//
// Links are drawn as extra selections of the widget, never as formats of the
// document, so what is saved is exactly what was typed; links of HYPERLINK
// fields are anchors of their result text and are clicked alike. Pasted and
// dropped rich text passes through the same model as a saved stream does,
// so the page shows only what it can save; pasted image data and dropped
// image files become pictures. Copies carry RTF beside plain text and HTML,
// and the first picture of the selection as image data.
#pragma once

#include <QList>
#include <QPoint>
#include <QTextEdit>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "content/rtf/rtf_document.h"
#include "richbar/richedit/link_finder.h"

class QPrinter;

namespace kestrel::richbar::richedit {

// A stream that is neither RTF nor text: "Failed to Load Stream". `Detail()`
// says why, for logs and tests; the message is the fixed text.
class ERichTextLoadError : public std::runtime_error {
 public:
  ERichTextLoadError() : std::runtime_error("Failed to Load Stream") {}
  explicit ERichTextLoadError(std::string detail)
      : std::runtime_error("Failed to Load Stream"), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

class TRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  // Replaces the whole text; throws ERichTextLoadError. A stream starting
  // with "{\rtf" is RTF; any other is plain text (UTF-8, else Windows-1252)
  // unless it holds a NUL byte, which no text has. On failure the text stays
  // as it was. A loaded text is unmodified and cannot be undone.
  void LoadFromStream(std::string_view bytes);
  // The whole text as RTF.
  std::string SaveToStream() const;
  // What the last load could not keep or show, one line each.
  const std::vector<QString>& LoadNotices() const { return load_notices_; }

  // Inserts a picture at the cursor; false, with a Notice, when it breaks a
  // limit (kMaxPicturePixels, 16 MB) or cannot be read.
  bool InsertPictureFile(const QByteArray& bytes);
  bool InsertImage(const QImage& image);

  // Prints the whole text with the job name and 1-inch margins.
  void Print(QPrinter& printer, const QString& job_name);

  // Paragraph attributes of the selection's first paragraph, in points as the
  // formatting bar counts them: FirstIndent is the first line's indent from
  // the left edge, LeftIndent that of the other lines counted from the first
  // line, RightIndent from the right edge. The setters change every
  // paragraph of the selection and keep the other two indents.
  double FirstIndent() const;
  double LeftIndent() const;
  double RightIndent() const;
  void SetFirstIndent(double points);
  void SetLeftIndent(double points);
  void SetRightIndent(double points);
  bool Bullet() const;
  void SetBullet(bool on);

  // The links found in the text, in document positions.
  const QList<TLink>& Links() const { return links_; }

 signals:
  void LinkClicked(const QString& url);
  // A message for the status bar: once per load that could not keep or show
  // everything, and for each picture refused.
  void Notice(const QString& text);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void DetectLinks(int position, int removed, int added);
  const TLink* LinkAt(const QPoint& viewport_position) const;
  template <typename Change>
  void ChangeIndents(Change change);

  bool InsertPicture(const std::optional<content::rtf::TPicture>& picture, const QString& why);

  QList<TLink> links_;
  QPoint press_position_;
  std::vector<QString> load_notices_;
};

}  // namespace kestrel::richbar::richedit
