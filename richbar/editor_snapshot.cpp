/*
 * Copies an editor's whole document into a fragment on construction; Restore empties the editor
 * and inserts that fragment again.
 */
#include "richbar/editor_snapshot.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace kestrel::richbar {
namespace {

QTextDocumentFragment WholeText(QTextDocument& document) {
  QTextCursor whole(&document);
  whole.select(QTextCursor::Document);
  return whole.selection();
}

}  // namespace

TEditorSnapshot::TEditorSnapshot(QTextEdit& editor)
    : editor_(editor), text_(WholeText(*editor.document())), was_modified_(editor.document()->isModified()) {}

void TEditorSnapshot::Restore() {
  editor_.clear();
  QTextCursor(editor_.document()).insertFragment(text_);
  // Comes last, because clearing and inserting the text change the modified flag themselves.
  editor_.document()->setModified(was_modified_);
}

}  // namespace kestrel::richbar
