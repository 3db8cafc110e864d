// FindInPage: the next match of a text in a rich-text page after its cursor,
// selected in the editor; past the last match it starts again at the top.
#pragma once

#include <QString>

class QTextEdit;

namespace kestrel::app::find {

struct TFindOptions {
  bool match_case = false;
  bool whole_words = false;
};

enum class TFindOutcome {
  kFound,     // the next match after the cursor is selected
  kWrapped,   // none after the cursor: the first one from the top is selected
  kNotFound,  // the page has none; the selection is left as it was
};

TFindOutcome FindInPage(QTextEdit& editor, const QString& text, TFindOptions options);

}  // namespace kestrel::app::find
