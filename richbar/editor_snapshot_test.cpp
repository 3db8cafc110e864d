/*
 * Builds two paragraphs with mixed formatting, takes a snapshot, overwrites the text and the
 * modified flag, and checks that Restore brings both back, once for each starting value of the
 * flag.
 */
#include "richbar/editor_snapshot.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace kestrel::richbar {
namespace {

class EditorSnapshotTest : public ::testing::TestWithParam<bool> {};

TEST_P(EditorSnapshotTest, RestoresTextFormattingAndModifiedState) {
  const bool modified = GetParam();
  QTextEdit editor;
  QTextCursor cursor(editor.document());
  cursor.insertText("first ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  cursor.insertText("bold", bold);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  centred.setLeftMargin(16);
  cursor.insertBlock(centred, QTextCharFormat());
  cursor.insertText("second");
  editor.document()->setModified(modified);

  TEditorSnapshot snapshot(editor);
  editor.setPlainText("half-loaded garbage");
  // The opposite of the flag the snapshot saw, so the last check holds only if Restore sets it.
  editor.document()->setModified(!modified);
  snapshot.Restore();

  EXPECT_EQ(editor.toPlainText().toStdString(), "first bold\nsecond");
  QTextCursor probe(editor.document());
  // A cursor reports the format of the character before it: position 8 follows the "o" of "bold",
  // position 3 the "r" of "first".
  probe.setPosition(8);
  EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
  probe.setPosition(3);
  EXPECT_NE(probe.charFormat().fontWeight(), QFont::Bold);
  const QTextBlockFormat second = editor.document()->lastBlock().blockFormat();
  EXPECT_EQ(second.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(second.leftMargin(), 16);
  EXPECT_EQ(editor.document()->isModified(), modified);
}

INSTANTIATE_TEST_SUITE_P(ModifiedBefore, EditorSnapshotTest, ::testing::Bool());

}  // namespace
}  // namespace kestrel::richbar
