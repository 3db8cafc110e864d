// TEditorSnapshot: the whole formatted text of an editor, kept so that a
// command that fails halfway through replacing it can put it back.
#pragma once

#include <QTextDocumentFragment>

class QTextEdit;

namespace kestrel::richbar {

class TEditorSnapshot {
 public:
  explicit TEditorSnapshot(QTextEdit& editor);

  // Replaces whatever the editor holds now with the text taken, and gives the
  // document back the modified state it had.
  void Restore();

 private:
  QTextEdit& editor_;
  QTextDocumentFragment text_;
  bool was_modified_;
};

}  // namespace kestrel::richbar
