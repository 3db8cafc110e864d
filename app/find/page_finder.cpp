/*
 * Searches from the end of the editor's selection, then once more from the top of the document,
 * and moves the editor's cursor only when one of the two searches hits.
 */
#include "app/find/page_finder.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace kestrel::app::find {

TFindOutcome FindInPage(QTextEdit& editor, const QString& text, TFindOptions options) {
  if (text.isEmpty()) return TFindOutcome::kNotFound;
  QTextDocument::FindFlags flags;
  if (options.match_case) flags |= QTextDocument::FindCaseSensitively;
  if (options.whole_words) flags |= QTextDocument::FindWholeWords;
  QTextDocument& document = *editor.document();
  // From the end of the selection, so that a selected match is passed over.
  QTextCursor found = document.find(text, editor.textCursor().selectionEnd(), flags);
  TFindOutcome outcome = TFindOutcome::kFound;
  if (found.isNull()) {
    // If the only match lies at 3 to 6 and is selected, the first search starts at 6 and misses;
    // this one finds it again and reports kWrapped.
    found = document.find(text, 0, flags);
    if (found.isNull()) return TFindOutcome::kNotFound;
    outcome = TFindOutcome::kWrapped;
  }
  editor.setTextCursor(found);
  editor.ensureCursorVisible();
  return outcome;
}

}  // namespace kestrel::app::find
