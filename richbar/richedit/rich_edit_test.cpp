// TRichEdit as the pages use it: what the formatting bar edits through the
// QTextEdit interface survives saving and loading; plain text and bad
// streams; links; printing.
#include "richbar/richedit/rich_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <functional>

#include "content/rtf/rtf_reader.h"
#include "testing/screenshot.h"

namespace kestrel::richbar::richedit {

namespace rtf = content::rtf;

namespace {

// One row of the round trip: `edit` runs on a first editor, `check` on a second one that has
// loaded what the first saved. A change that is lost in the RTF therefore fails, even if the first
// editor showed it.
struct TEditCase {
  const char* name;
  std::function<void(TRichEdit&)> edit;   // on the selected word "changed"
  std::function<void(TRichEdit&)> check;  // with the cursor inside "changed"
};

// "before changed after" with the middle word selected.
bool IsBulletBlock(const QTextBlock& block) {
  // textList() is null for a paragraph outside any list, so it is tested before the style is read.
  return block.textList() != nullptr && block.textList()->format().style() == QTextListFormat::ListDisc;
}

void SelectMiddleWord(TRichEdit& editor) {
  QTextCursor cursor(editor.document());
  // "before " takes positions 0 to 6, so "changed" lies between cursor positions 7 and 14. The
  // loaded editor must hold the same text for these numbers to fit there.
  cursor.setPosition(7);
  cursor.setPosition(14, QTextCursor::KeepAnchor);
  editor.setTextCursor(cursor);
}

class RichEditRoundTripTest : public ::testing::TestWithParam<TEditCase> {};

// Edits the middle word, saves, loads into a fresh editor and checks there.
TEST_P(RichEditRoundTripTest, BarEditsSurviveSaveAndLoad) {
  TRichEdit editor;
  editor.setPlainText("before changed after\nsecond paragraph");
  SelectMiddleWord(editor);
  GetParam().edit(editor);
  const std::string rtf = editor.SaveToStream();
  TRichEdit loaded;
  loaded.LoadFromStream(rtf);
  SelectMiddleWord(loaded);
  GetParam().check(loaded);
  EXPECT_EQ(loaded.toPlainText(), editor.toPlainText());
  // Saving the loaded text must give the same bytes again. This also catches changes that `check`
  // does not look at, such as a format spreading to the words around.
  EXPECT_EQ(loaded.SaveToStream(), rtf) << rtf;
}

// charFormat() reads the character before the cursor, which after SelectMiddleWord is the last one
// of "changed".
QTextCharFormat Selected(TRichEdit& editor) { return editor.textCursor().charFormat(); }

// Character edits apply to the selected word, while alignment, bullets and indents apply to its
// whole paragraph. A new control of the formatting bar can be covered by one more row.
INSTANTIATE_TEST_SUITE_P(
    Edits, RichEditRoundTripTest,
    ::testing::Values(
        TEditCase{"Bold", [](TRichEdit& e) { e.setFontWeight(QFont::Bold); },
                  [](TRichEdit& e) { EXPECT_EQ(Selected(e).fontWeight(), QFont::Bold); }},
        TEditCase{"Italic", [](TRichEdit& e) { e.setFontItalic(true); },
                  [](TRichEdit& e) { EXPECT_TRUE(Selected(e).fontItalic()); }},
        TEditCase{"Underline", [](TRichEdit& e) { e.setFontUnderline(true); },
                  [](TRichEdit& e) { EXPECT_TRUE(Selected(e).fontUnderline()); }},
        TEditCase{"FontName", [](TRichEdit& e) { e.setFontFamily("Courier New"); },
                  [](TRichEdit& e) {
                    EXPECT_EQ(Selected(e).fontFamilies().toStringList().value(0), "Courier New");
                  }},
        TEditCase{"FontSize", [](TRichEdit& e) { e.setFontPointSize(17); },
                  [](TRichEdit& e) { EXPECT_EQ(Selected(e).fontPointSize(), 17); }},
        TEditCase{"Colour", [](TRichEdit& e) { e.setTextColor(QColor(10, 20, 30)); },
                  [](TRichEdit& e) { EXPECT_EQ(Selected(e).foreground().color(), QColor(10, 20, 30)); }},
        TEditCase{"Highlight", [](TRichEdit& e) { e.setTextBackgroundColor(QColor(255, 255, 0)); },
                  [](TRichEdit& e) { EXPECT_EQ(Selected(e).background().color(), QColor(255, 255, 0)); }},
        TEditCase{
            "Centre", [](TRichEdit& e) { e.setAlignment(Qt::AlignHCenter); },
            [](TRichEdit& e) { EXPECT_EQ(e.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter); }},
        TEditCase{"Right", [](TRichEdit& e) { e.setAlignment(Qt::AlignRight); },
                  [](TRichEdit& e) { EXPECT_EQ(e.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight); }},
        TEditCase{"Bullet", [](TRichEdit& e) { e.SetBullet(true); },
                  [](TRichEdit& e) {
                    EXPECT_TRUE(e.Bullet());
                    // The second paragraph was outside the selection and must not join the list.
                    EXPECT_FALSE(e.document()->lastBlock().textList());
                  }},
        TEditCase{"Indents",
                  [](TRichEdit& e) {
                    // Puts the first line at 720 twips, then makes the other lines start 18 points
                    // left of it: left becomes 360 and first +360. Read back, that is (360 + 360)
                    // / 20 = 36 and -360 / 20 = -18.
                    e.SetFirstIndent(36);
                    e.SetLeftIndent(-18);
                    e.SetRightIndent(9);
                  },
                  [](TRichEdit& e) {
                    EXPECT_EQ(e.FirstIndent(), 36);
                    EXPECT_EQ(e.LeftIndent(), -18);
                    EXPECT_EQ(e.RightIndent(), 9);
                  }},
        TEditCase{"BulletWithIndents",
                  [](TRichEdit& e) {
                    // The indents are set after the bullet, so the test expects these values
                    // whatever indents the bullet brought along. They come to left 360 and first
                    // -360, a hanging first line.
                    e.SetBullet(true);
                    e.SetFirstIndent(0);
                    e.SetLeftIndent(18);
                  },
                  [](TRichEdit& e) {
                    EXPECT_TRUE(e.Bullet());
                    EXPECT_EQ(e.FirstIndent(), 0);
                    EXPECT_EQ(e.LeftIndent(), 18);
                  }}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return info.param.name; });

// Checks each setter against the indents it must leave alone, first through the getters and then
// in the saved RTF.
TEST(RichEditIndentTest, SettersKeepTheOtherIndents) {
  TRichEdit editor;
  editor.setPlainText("one\ntwo\nthree");
  QTextCursor cursor(editor.document());
  // "two" starts at 4 and "three" at 8, so the selection runs from inside one word to inside the
  // next. Both paragraphs must change as a whole.
  cursor.setPosition(5);
  cursor.setPosition(9, QTextCursor::KeepAnchor);  // "two" and "three"
  editor.setTextCursor(cursor);
  editor.SetFirstIndent(20);
  editor.SetLeftIndent(15);
  editor.SetFirstIndent(30);  // the other lines move with the first
  EXPECT_EQ(editor.FirstIndent(), 30);
  EXPECT_EQ(editor.LeftIndent(), 15);
  editor.SetRightIndent(12);
  EXPECT_EQ(editor.FirstIndent(), 30);
  const rtf::TDocument model = rtf::ReadRtf(editor.SaveToStream());
  ASSERT_EQ(model.paragraphs.size(), 3u);
  // "one" lies before the selection and keeps its zero indent.
  EXPECT_EQ(model.paragraphs[0].left_indent, 0);
  for (int i : {1, 2}) {
    // The left indent counts from the edge: 30 points for the first line plus 15 for the others
    // behind it, in twips. The first line is then 15 points back from there.
    EXPECT_EQ(model.paragraphs[i].left_indent, 45 * 20) << i;
    EXPECT_EQ(model.paragraphs[i].first_indent, -15 * 20) << i;
    EXPECT_EQ(model.paragraphs[i].right_indent, 12 * 20) << i;
  }
}

TEST(RichEditLoadTest, RtfAsTheControlWritesIt) {
  TRichEdit editor;
  editor.LoadFromStream(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 Caf\\'e9 \\b bold\\b0\\par\r\n\\pard\\qc \\u8364?\\par\r\n}\r\n");
  EXPECT_EQ(editor.toPlainText(), "Café bold\n€");
  // A fresh load must look untouched, or a page would seem edited as soon as it is opened.
  EXPECT_FALSE(editor.document()->isModified());
  EXPECT_FALSE(editor.document()->isUndoAvailable());
  EXPECT_EQ(editor.document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
}

// Loads one paragraph or phrase for each kind of format, saves a picture of the widget for people
// to look at, and checks the bullet's margins in numbers.
TEST(RichEditLoadTest, BulletsIndentsAndColoursAsShown) {
  TRichEdit editor;
  editor.resize(500, 260);
  editor.show();
  editor.LoadFromStream(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
      "{\\colortbl ;\\red192\\green0\\blue0;\\red255\\green255\\blue0;}\r\n"
      "\\viewkind4\\uc1\\pard\\f0\\fs20 Plain, \\b bold\\b0 , \\i italic\\i0 , \\ul underlined\\ulnone , "
      "\\cf1 red\\cf0 , \\highlight2 highlighted\\highlight0 , \\fs32 big\\fs20  and www.example.com\\par\r\n"
      "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
      "\\fi-360\\li720 First bullet\\par\r\n{\\pntext\\f1\\'B7\\tab}Second bullet\\par\r\n"
      "\\pard\\li1440\\ri1440 Indented an inch on both sides, long enough to wrap onto a second line "
      "here.\\par\r\n"
      "\\pard\\qc Centred\\par\r\n\\pard\\qr Right\\par\r\n}\r\n");
  kestrel::testing::SaveScreenshot(editor, "rich_edit_formats");
  // The second paragraph, the first with a bullet.
  const QTextBlock bullet = editor.document()->begin().next();
  ASSERT_TRUE(IsBulletBlock(bullet));
  // The marker hangs left of the text, which starts at the left indent.
  EXPECT_EQ(bullet.blockFormat().leftMargin(), 48);
  // The stream has \fi-360, but the list draws its marker in that space itself. A text indent on
  // top would move the first line away from the others.
  EXPECT_EQ(bullet.blockFormat().textIndent(), 0);
}

// A stream that is not RTF and the text it must show.
struct TPlainCase {
  const char* name;
  std::string stream;
  QString text;
};

class RichEditPlainTextTest : public ::testing::TestWithParam<TPlainCase> {};

// Loads the stream as text, then saves and loads once more, this time as RTF. The text must come
// through both ways alike.
TEST_P(RichEditPlainTextTest, LoadsAsPlainText) {
  TRichEdit editor;
  editor.LoadFromStream(GetParam().stream);
  EXPECT_EQ(editor.toPlainText(), GetParam().text);
  // Saved again, the text comes back as RTF.
  EXPECT_TRUE(rtf::LooksLikeRtf(editor.SaveToStream()));
  TRichEdit again;
  again.LoadFromStream(editor.SaveToStream());
  EXPECT_EQ(again.toPlainText(), GetParam().text);
}

// The braces in Utf8 do not start with "{\rtf", so they are text and have to be escaped when
// saved. In Cp1252 the byte E9 before a blank is not valid UTF-8, so the whole stream is read as
// Windows-1252, where 80 is the euro sign. An empty stream is an empty text, not an error.
INSTANTIATE_TEST_SUITE_P(Cases, RichEditPlainTextTest,
                         ::testing::Values(TPlainCase{"Utf8", "caf\xC3\xA9 {\\b x}", "café {\\b x}"},
                                           TPlainCase{"Cp1252", "caf\xE9 \x80", "café €"},
                                           TPlainCase{"LineEnds", "a\r\nb\rc\nd", "a\nb\nc\nd"},
                                           TPlainCase{"Empty", "", ""}),
                         [](const ::testing::TestParamInfo<TPlainCase>& info) { return info.param.name; });

struct TFailCase {
  const char* name;
  std::string stream;
};

class RichEditFailedLoadTest : public ::testing::TestWithParam<TFailCase> {};

// A failed load must leave both the text and its modified flag alone.
TEST_P(RichEditFailedLoadTest, FailsAndKeepsTheText) {
  TRichEdit editor;
  editor.setPlainText("kept");
  // setPlainText clears the flag. Setting it here shows whether the failed load resets it, which
  // would make unsaved work look saved.
  editor.document()->setModified(true);
  try {
    editor.LoadFromStream(GetParam().stream);
    FAIL() << "loaded";
  } catch (const ERichTextLoadError& e) {
    // The message is the same for each cause; what went wrong is in Detail().
    EXPECT_STREQ(e.what(), "Failed to Load Stream");
    EXPECT_FALSE(e.Detail().empty());
  }
  EXPECT_EQ(editor.toPlainText(), "kept");
  EXPECT_TRUE(editor.document()->isModified());
}

// The first row fails on its NUL bytes, the other two inside the RTF reader. The length 11 is
// given because a string made from the bare literal would end at the first NUL, leaving none to
// find.
INSTANTIATE_TEST_SUITE_P(Cases, RichEditFailedLoadTest,
                         ::testing::Values(TFailCase{"BinaryBytes",
                                                     std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)},
                                           TFailCase{"NestedTooDeep", "{\\rtf1 " + std::string(1000, '{')},
                                           TFailCase{"BadHexEscape", "{\\rtf1 \\'zz}"}),
                         [](const ::testing::TestParamInfo<TFailCase>& info) { return info.param.name; });

// Two links are found and drawn while loading, yet the saved stream must carry no trace of them.
TEST(RichEditLinkTest, LinksAreShownButNotSaved) {
  TRichEdit editor;
  editor.LoadFromStream(
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 see www.example.com or mailto:a@b.de\\par}");
  ASSERT_EQ(editor.Links().size(), 2);
  EXPECT_EQ(editor.Links()[0].url, "www.example.com");
  EXPECT_EQ(editor.Links()[1].url, "mailto:a@b.de");
  EXPECT_EQ(editor.extraSelections().size(), 2);
  const rtf::TDocument saved = rtf::ReadRtf(editor.SaveToStream());
  ASSERT_EQ(saved.paragraphs.size(), 1u);
  // One run for the whole line: had the blue underlined look entered the document, the links would
  // split it into several.
  ASSERT_EQ(saved.paragraphs[0].runs.size(), 1u);
  const rtf::TCharFormat& format = saved.paragraphs[0].runs[0].format;
  EXPECT_FALSE(format.underline);
  EXPECT_FALSE(format.color);
  EXPECT_EQ(editor.SaveToStream().find("HYPERLINK"), std::string::npos);
}

// Links follow edits made through the ordinary QTextEdit calls, with no load involved.
TEST(RichEditLinkTest, TypingFindsAndForgetsLinks) {
  TRichEdit editor;
  editor.insertPlainText("go to http://x.y");
  ASSERT_EQ(editor.Links().size(), 1);
  EXPECT_EQ(editor.Links()[0].start, 6);
  editor.selectAll();
  // Typing over the selection removes the link's text, so both the entry and its drawing must go.
  editor.insertPlainText("nothing");
  EXPECT_TRUE(editor.Links().empty());
  EXPECT_TRUE(editor.extraSelections().isEmpty());
}

// Pastes HTML with an image that has no data and a table, which the RTF model does not keep as
// such. The words must arrive, and nothing may show that a save would lose.
TEST(RichEditClipboardTest, PastedHtmlKeepsOnlyWhatCanBeSaved) {
  TRichEdit editor;
  editor.setPlainText("ab");
  // Puts the cursor between "a" and "b", hence "abold" below.
  editor.moveCursor(QTextCursor::NextCharacter);
  QMimeData* data = new QMimeData;
  data->setHtml("<b>bold</b><img src=\"x.png\"><table><tr><td>cell</td><td>two</td></tr></table>");
  // The clipboard takes ownership of data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
  editor.paste();
  EXPECT_EQ(editor.toPlainText().indexOf(QChar::ObjectReplacementCharacter), -1);
  EXPECT_TRUE(editor.toPlainText().startsWith("abold"));
  EXPECT_TRUE(editor.toPlainText().contains("cell"));
  for (const rtf::TParagraph& paragraph : rtf::ReadRtf(editor.SaveToStream()).paragraphs) {
    for (const rtf::TRun& run : paragraph.runs) {
      // These are the UTF-8 bytes of U+FDD0 and, below, U+FDD1, which Qt's documents use inside
      // their text to mark where a frame or table cell begins and ends.
      EXPECT_EQ(run.text.find("\xEF\xB7\x90"), std::string::npos) << "a frame mark in the saved text";
      EXPECT_EQ(run.text.find("\xEF\xB7\x91"), std::string::npos) << "a frame mark in the saved text";
    }
  }
  // What shows is what a save and a load give back.
  TRichEdit loaded;
  loaded.LoadFromStream(editor.SaveToStream());
  EXPECT_EQ(loaded.toPlainText(), editor.toPlainText());
}

// Copies a word out of one editor and pastes it into another, so writing and reading RTF for the
// clipboard are tested together.
TEST(RichEditClipboardTest, CopyOffersRtfAndPasteReadsIt) {
  TRichEdit source;
  source.LoadFromStream("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 plain \\b bold\\b0  rest\\par}");
  QTextCursor cursor(source.document());
  // "plain " takes 0 to 5, so 6 to 10 selects "bold" alone.
  cursor.setPosition(6);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  source.setTextCursor(cursor);
  source.copy();
  // Read straight from the clipboard, as another program would. The paste below alone could also
  // pass by way of the HTML.
  const QByteArray rtf = QApplication::clipboard()->mimeData()->data("text/rtf");
  ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("\\b bold"));
  TRichEdit target;
  target.paste();
  EXPECT_EQ(target.toPlainText(), "bold");
  target.selectAll();
  EXPECT_EQ(target.textCursor().charFormat().fontWeight(), QFont::Bold);
}

// Links are searched again only where the text changed; after any series of
// edits they are the links a search of the whole text finds.
TEST(RichEditLinkTest, EditsKeepTheLinksInStepWithTheText) {
  TRichEdit editor;
  editor.setPlainText("one http://a.b\ntwo www.c.d three\n\nmailto:e@f.g four");
  const QStringList pieces = {"x", " ", "\n", "http://n.e/w ", "www.", "q", ".", "\n\n"};
  // A fixed start value gives the same edits in each run, so a failing step can be repeated. The
  // arithmetic is unsigned, where overflow wraps by definition.
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (int step = 0; step < 300; ++step) {
    QTextCursor cursor(editor.document());
    // characterCount() includes the closing paragraph separator, which no cursor can stand behind.
    const int length = editor.document()->characterCount() - 1;
    cursor.setPosition(static_cast<int>(next(static_cast<uint32_t>(length + 1))));
    // About one step in three deletes up to five characters, paragraph ends included; the others
    // insert a piece.
    if (next(3) == 0) {
      cursor.setPosition(std::min(length, cursor.position() + static_cast<int>(next(6))),
                         QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    } else {
      cursor.insertText(pieces[static_cast<qsizetype>(next(static_cast<uint32_t>(pieces.size())))]);
    }
    // The yardstick: a search of all paragraphs from scratch, in text order.
    QList<TLink> expected;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
      for (TLink link : FindLinks(block.text())) {
        link.start += block.position();
        expected.append(link);
      }
    }
    // Compares start, length, url and order. It stops at the first difference, since later steps
    // build on the same links and would only repeat it.
    ASSERT_EQ(editor.Links(), expected)
        << "after step " << step << ": " << editor.toPlainText().toStdString();
  }
}

// Sends a press and a release at the same point, so the distance between them is 0 and counts as a
// click. The events go to the given widget directly, and for an editor that must be its viewport.
void Click(QWidget* target, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Clicks once inside the link and once on an ordinary word; only the first may be reported.
TEST(RichEditLinkTest, ClickOnALinkReportsIt) {
  TRichEdit editor;
  editor.resize(400, 200);
  editor.show();
  editor.setPlainText("plain words https://example.org/a end");
  QStringList clicked;
  QObject::connect(&editor, &TRichEdit::LinkClicked, [&](const QString& url) { clicked.append(url); });
  QTextCursor cursor(editor.document());
  // The link runs from 12 to 32.
  cursor.setPosition(20);  // inside the link
  // cursorRect gives the caret in front of the character; two pixels to the right, the point lies
  // on the character itself.
  Click(editor.viewport(), editor.cursorRect(cursor).center() + QPoint(2, 0));
  cursor.setPosition(3);  // inside "plain"
  Click(editor.viewport(), editor.cursorRect(cursor).center() + QPoint(2, 0));
  EXPECT_EQ(clicked, QStringList{"https://example.org/a"});
}

// Prints into a PDF in a temporary directory, which is removed with its contents when dir goes out
// of scope.
TEST(RichEditPrintTest, PrintsWithJobNameAndInchMargins) {
  QTemporaryDir dir;
  TRichEdit editor;
  editor.setPlainText(QString("line of the page\n").repeated(200));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("page.pdf"));
  editor.Print(printer, "Cobalt 4");
  EXPECT_EQ(printer.docName(), "Cobalt 4");
  // Print sets the margins on the caller's printer, so they can be read back here.
  EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Inch), QMarginsF(1, 1, 1, 1));
  QFile pdf(dir.filePath("page.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // 200 lines do not fit one page: the copy is paginated, not cut off.
  EXPECT_GT(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

}  // namespace
}  // namespace kestrel::richbar::richedit
