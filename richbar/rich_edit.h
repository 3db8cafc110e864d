// TRichEdit: the rich-text editor of a page. Loads and saves RTF streams
// (plain text when a stream is not RTF), detects links in its text without
// writing them into the RTF, reports clicks on them and prints.
#pragma once

#include <QTextEdit>
#include <stdexcept>
#include <string>
#include <string_view>

class QPrinter;

namespace kestrel::richbar {

// A stream that is neither RTF nor text: "Failed to Load Stream".
class ERichTextLoadError : public std::runtime_error {
 public:
  ERichTextLoadError() : std::runtime_error("Failed to Load Stream") {}
};

class TRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TRichEdit(QWidget* parent = nullptr);

  // Replaces the whole text; throws ERichTextLoadError.
  void LoadFromStream(std::string_view bytes);
  // The whole text as RTF.
  std::string SaveToStream() const;

  // Prints the whole text with the job name and 1-inch margins.
  void Print(QPrinter& printer, const QString& job_name);

 signals:
  void LinkClicked(const QString& url);
};

}  // namespace kestrel::richbar
