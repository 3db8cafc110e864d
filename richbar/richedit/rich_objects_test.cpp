// Pictures, tables, links and kept groups in the page editor: documents
// other programs wrote show them, store them and read back the same; images
// are pasted, dropped and copied; pictures that break a limit are refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"
#include "richbar/richedit/placeholder_object.h"
#include "richbar/richedit/rich_edit.h"
#include "richbar/richedit/rich_text_document.h"
#include "testing/screenshot.h"

namespace kestrel::richbar::richedit {

namespace rtf = content::rtf;

namespace {

// The macro has to expand to a string literal: the slash is joined to it at compile time, before
// QStringLiteral sees it.
QString FixturePath(const char* name) { return QStringLiteral(KESTREL_RTF_FIXTURES "/") + name; }

// Read in binary mode, so that picture bytes and line ends arrive as they are on disk. A missing
// file reads as empty, which marks the test as failed but does not stop it: the caller goes on
// with an empty string.
std::string Fixture(const char* name) {
  std::ifstream file(FixturePath(name).toStdString(), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

// Looks at the runs of the top-level paragraphs. A picture inside a table cell sits in
// paragraph.table and is not counted.
std::vector<rtf::TPicture> Pictures(const rtf::TDocument& document) {
  std::vector<rtf::TPicture> pictures;
  for (const rtf::TParagraph& paragraph : document.paragraphs) {
    for (const rtf::TRun& run : paragraph.runs) {
      if (run.picture) pictures.push_back(*run.picture);
    }
  }
  return pictures;
}

// Comparing two QImages also compares their formats, and a decoder may choose another format than
// a painted image has. Both sides are brought to RGB32 first, which leaves alpha out of the
// comparison.
QImage Pixels(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// The images the document draws for its pictures, in order.
std::vector<QImage> ShownImages(QTextDocument& document) {
  std::vector<QImage> images;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      // A picture that could not be decoded is a placeholder object, not an image format, so it is
      // left out here.
      if (!format.isImageFormat()) continue;
      const QImage image = Pixels(qvariant_cast<QImage>(
          document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()))));
      // Neighbouring pictures with the same format share one fragment with one character for each,
      // so the image is added once per character.
      images.insert(images.end(), it.fragment().length(), image);
    }
  }
  return images;
}

// Searches the direct children of the root frame and not tables nested in cells; returns null when
// there is none.
QTextTable* FirstTable(QTextDocument& document) {
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(frame)) return table;
  }
  return nullptr;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "png").write(image);
  return bytes;
}

// GoogleTest builds a new fixture for each test, so a test starts with an editor no other test has
// touched. The clipboard belongs to the application and is shared between them.
class RichObjectsTest : public ::testing::Test {
 protected:
  // The fixed size keeps screenshots comparable, and the typed keys go to a widget that has been
  // shown.
  void SetUp() override {
    editor_.resize(640, 480);
    editor_.show();
  }
  TRichEdit editor_;
};

// The first store need not match the fixture byte for byte, since another program wrote that. What
// must hold is that the models are equal, and that what the editor itself stored is stored again
// unchanged.
TEST_F(RichObjectsTest, FixturesShowAndSurviveAnyNumberOfStores) {
  for (const char* name : {"libreoffice_rich.rtf", "windows_control_objects.rtf"}) {
    SCOPED_TRACE(name);
    const std::string stream = Fixture(name);
    const rtf::TDocument model = rtf::ReadRtf(stream);
    editor_.LoadFromStream(stream);
    // A notice would mean that something in the fixture was dropped or is not shown.
    EXPECT_TRUE(editor_.LoadNotices().empty());
    // The model comes back whole, and so it does store after store.
    EXPECT_EQ(ToModel(*editor_.document()), model);
    // From here on the bytes are the editor's own. A small loss on each pass, such as a twip lost
    // between twips and pixels, would show as a difference in one of the rounds.
    std::string stored = editor_.SaveToStream();
    for (int round = 0; round < 3; ++round) {
      editor_.LoadFromStream(stored);
      EXPECT_EQ(editor_.SaveToStream(), stored) << round;
    }
    EXPECT_EQ(rtf::ReadRtf(stored), model);
    // The name up to its first dot, so libreoffice_rich.rtf gives rich_objects_libreoffice_rich.
    kestrel::testing::SaveScreenshot(editor_, QString("rich_objects_") + QString(name).section('.', 0, 0));
  }
}

// LibreOffice is a tool for checking what pages store, not a dependency:
// without it the check is skipped.
TEST_F(RichObjectsTest, LibreOfficeReadsWhatIsStoredWithTheSamePicturesTableAndLink) {
  const QString office = QStandardPaths::findExecutable("soffice");
  if (office.isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  editor_.LoadFromStream(Fixture("libreoffice_rich.rtf"));
  QTemporaryDir folder;
  QFile stored(folder.filePath("stored.rtf"));
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  const std::string stream = editor_.SaveToStream();
  stored.write(stream.data(), static_cast<qint64>(stream.size()));
  stored.close();
  QProcess convert;
  // A profile of its own in the temporary folder keeps the run apart from the user's settings and
  // from a LibreOffice already open. The flat format puts the whole document into one XML file
  // with the pictures as base64, so plain text searches can check it.
  convert.start(office,
                {"-env:UserInstallation=" + QUrl::fromLocalFile(folder.filePath("profile")).toString(),
                 "--headless", "--convert-to", "fodt", "--outdir", folder.path(), stored.fileName()});
  // This also fails when the program could not be started at all.
  ASSERT_TRUE(convert.waitForFinished(120'000));
  QFile converted(folder.filePath("stored.fodt"));
  // If no file was written, the converter's error output says why.
  ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << convert.readAllStandardError().toStdString();
  const QString xml = QString::fromUtf8(converted.readAll());

  // The base64 text may be broken over several lines; the pattern takes line breaks too, and
  // fromBase64 skips characters that are not base64.
  const QRegularExpression binary("<office:binary-data>([^<]*)</office:binary-data>");
  std::vector<QImage> images;
  for (const QRegularExpressionMatch& match : binary.globalMatch(xml)) {
    images.push_back(Pixels(QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()))));
  }
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], Pixels(QImage(FixturePath("picture.png"))));
  EXPECT_EQ(images[1], Pixels(QImage(FixturePath("picture.jpg"))));
  // The space at the end matters: without it the count would take in rows, columns and cells,
  // whose tags begin with the same letters.
  EXPECT_EQ(xml.count("<table:table "), 1);
  EXPECT_EQ(xml.count("<table:table-row"), 2);
  // As in the document LibreOffice wrote: the tall cell's lower half and the
  // wide cell's second column are covered cells.
  EXPECT_EQ(xml.count("<table:table-cell"), 4);
  // Two rows of three columns make six places: four cells and two covered ones.
  EXPECT_EQ(xml.count("<table:covered-table-cell"), 2);
  EXPECT_EQ(xml.count("table:number-columns-spanned=\"2\""), 1);
  EXPECT_EQ(xml.count("table:number-rows-spanned=\"2\""), 1);
  for (const char* text : {"Bold", "Red italic", "Tall cell", "Wide cell", "second paragraph"}) {
    EXPECT_TRUE(xml.contains(text)) << text;
  }
  EXPECT_TRUE(xml.contains("xlink:href=\"https://example.org/page\""));
}

TEST_F(RichObjectsTest, PicturesShowTheirPixelsAtTheirSize) {
  editor_.LoadFromStream(Fixture("windows_control_objects.rtf"));
  // PictureImages decodes the bytes kept in the formats, so this checks what is stored and not the
  // image resources drawn on the page.
  const std::vector<QImage> images = PictureImages(*editor_.document());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(Pixels(images[0]), Pixels(QImage(FixturePath("picture.jpg"))));
  EXPECT_EQ(Pixels(images[1]), Pixels(QImage(FixturePath("picture.png"))));

  // 480 twips at 50 %: 16 pixels; the PNG 600 × 360 twips: 40 × 24.
  std::vector<QSizeF> sizes;
  for (QTextBlock block = editor_.document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) {
        sizes.emplace_back(format.toImageFormat().width(), format.toImageFormat().height());
      } else if (format.objectType() == kPlaceholderObjectType && format.intProperty(kObjectWidthTwips) > 0) {
        // A box has its size in twips, in properties of its own, while an image format has it in
        // pixels.
        sizes.emplace_back(format.intProperty(kObjectWidthTwips) / kTwipsPerPixel,
                           format.intProperty(kObjectHeightTwips) / kTwipsPerPixel);
      }
    }
  }
  ASSERT_EQ(sizes.size(), 4u);  // two pictures, the metafile's box and the object's
  EXPECT_EQ(sizes[0], QSizeF(16, 16));
  EXPECT_EQ(sizes[1], QSizeF(40, 24));
  // 567 twips are 37.8 pixels: the fraction must survive, since rounding to whole pixels would
  // change the size that is stored.
  EXPECT_EQ(sizes[2], QSizeF(567 / 15.0, 284 / 15.0));
  // 1200 × 600 twips.
  EXPECT_EQ(sizes[3], QSizeF(80, 40));

  // LibreOffice's PNG is written anew, with the same pixels.
  editor_.LoadFromStream(Fixture("libreoffice_rich.rtf"));
  const std::vector<QImage> written = PictureImages(*editor_.document());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(Pixels(written[0]), Pixels(QImage(FixturePath("picture.png"))));
  EXPECT_EQ(Pixels(written[1]), Pixels(QImage(FixturePath("picture.jpg"))));
}

TEST_F(RichObjectsTest, TableIsShownWithItsCellsAndTypingInACellIsStored) {
  editor_.LoadFromStream(Fixture("libreoffice_rich.rtf"));
  QTextTable* table = FirstTable(*editor_.document());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 3);
  // The wide cell of the second row is merged across two of the three columns.
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 2);
  EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "Bold head");

  // At the end of the cell's text, so that what is typed takes on the format of the text before
  // it.
  QTextCursor cursor = table->cellAt(0, 1).lastCursorPosition();
  editor_.setTextCursor(cursor);
  QTest::keyClicks(&editor_, " typed");
  const rtf::TDocument stored = rtf::ReadRtf(editor_.SaveToStream());
  const rtf::TDocument before = rtf::ReadRtf(Fixture("libreoffice_rich.rtf"));
  // The blocks Qt puts around a table must not turn up as paragraphs of their own.
  ASSERT_EQ(stored.paragraphs.size(), before.paragraphs.size());
  // A whole table takes one entry among the paragraphs, here the third.
  const std::vector<rtf::TRow>& rows = stored.paragraphs[2].table;
  ASSERT_EQ(rows.size(), 2u);
  const rtf::TParagraph& typed = rows[0].cells[1].paragraphs.at(0);
  // One run, not two: the typed text has the same format and was joined to the text before it.
  ASSERT_EQ(typed.runs.size(), 1u);
  EXPECT_EQ(typed.runs[0].text, "Red italic typed");
  EXPECT_TRUE(typed.runs[0].format.italic);
  // Everything else as it was read.
  rtf::TDocument expected = before;
  // The one changed paragraph is put into the old model and the whole is compared, so a change
  // anywhere else fails the test.
  expected.paragraphs[2].table[0].cells[1].paragraphs[0] = typed;
  EXPECT_EQ(stored, expected);
}

// The 500 rows have 501 different edges, which in one grid would be 500 × 500 = 250,000 places for
// 500 cells. That is far above the four places per cell a grid may have, so each row becomes a
// table.
TEST_F(RichObjectsTest, RowsWhoseEdgesDoNotLineUpAreTablesOfTheirOwn) {
  // Each row's edge elsewhere: one grid would have rows × rows places.
  constexpr int kRows = 500;
  rtf::TParagraph table;
  for (int r = 0; r < kRows; ++r) {
    rtf::TCell cell;
    // From 100 for the first row to 3593 for the last, no two alike.
    cell.right_edge = 100 + 7 * r;
    cell.paragraphs.resize(1);
    cell.paragraphs[0].runs = {{std::to_string(r), {}}};
    table.table.push_back(rtf::TRow{0, 0, "", {cell}});
  }
  editor_.LoadFromStream(rtf::WriteRtf(rtf::TDocument{{table, rtf::TParagraph{}}}));
  EXPECT_EQ(editor_.document()->rootFrame()->childFrames().size(), kRows);
  // The 500 tables come back as one entry of 500 rows: the spacer blocks between them are not
  // stored, so the rows follow each other directly in the RTF.
  const rtf::TDocument stored = rtf::ReadRtf(editor_.SaveToStream());
  ASSERT_FALSE(stored.paragraphs.empty());
  const std::vector<rtf::TRow>& rows = stored.paragraphs[0].table;
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
  for (int r = 0; r < kRows; ++r) {
    ASSERT_EQ(rows[r].cells.size(), 1u);
    EXPECT_EQ(rows[r].cells[0].right_edge, 100 + 7 * r);
    EXPECT_EQ(rows[r].cells[0].paragraphs.at(0).runs.at(0).text, std::to_string(r));
  }
}

TEST_F(RichObjectsTest, LinkFieldsAreAnchorsAndStayFields) {
  editor_.LoadFromStream(Fixture("libreoffice_rich.rtf"));
  const QTextBlock last = editor_.document()->lastBlock();
  bool found = false;
  for (auto it = last.begin(); !it.atEnd(); ++it) {
    if (it.fragment().text() == "Example page") {
      EXPECT_EQ(it.fragment().charFormat().anchorHref(), "https://example.org/page");
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // Typing before the link keeps it a field.
  QTextCursor cursor(last);
  // A cursor made from a block stands at its start, which here is before the link.
  editor_.setTextCursor(cursor);
  QTest::keyClicks(&editor_, "See ");
  // The instruction must come out as it was read, with its blanks, and not be rebuilt from the
  // anchor's address.
  EXPECT_NE(editor_.SaveToStream().find("{\\field{\\*\\fldinst HYPERLINK \"https://example.org/page\" }"
                                        "{\\fldrslt"),
            std::string::npos);
}

// The same damaged picture twice and one that is too wide: three boxes on the page, but two
// different reasons to report.
TEST_F(RichObjectsTest, DamagedAndOversizedPicturesAreKeptAndSaidOnce) {
  rtf::TPicture damaged;
  // Begins like a PNG, but nothing that can be decoded follows.
  damaged.data = "\x89PNG\r\n\x1a\n not a picture";
  damaged.goal_width = damaged.goal_height = 720;
  rtf::TPicture huge;
  // One pixel over the limit in width and a single pixel high, so the limit is broken with little
  // data.
  QImage wide(kMaxPicturePixels + 1, 1, QImage::Format_RGB32);
  wide.fill(Qt::white);
  const QByteArray png = Png(wide);
  huge.data.assign(png.constData(), static_cast<size_t>(png.size()));
  rtf::TParagraph paragraph;
  paragraph.runs = {{"", {}, damaged}, {"", {}, damaged}, {"", {}, huge}};
  const std::string stream = rtf::WriteRtf(rtf::TDocument{{paragraph}});

  QSignalSpy notices(&editor_, &TRichEdit::Notice);
  editor_.LoadFromStream(stream);
  // One signal for the whole load, carrying both reasons.
  ASSERT_EQ(notices.count(), 1);
  EXPECT_TRUE(notices[0][0].toString().contains("damaged")) << notices[0][0].toString().toStdString();
  EXPECT_TRUE(notices[0][0].toString().contains("8192")) << notices[0][0].toString().toStdString();
  // The second damaged picture adds no entry, because its reason is already in the list.
  EXPECT_EQ(editor_.LoadNotices().size(), 2u);
  EXPECT_TRUE(PictureImages(*editor_.document()).empty());
  // What is not shown is still stored, byte for byte.
  EXPECT_EQ(editor_.SaveToStream(), stream);
  kestrel::testing::SaveScreenshot(editor_, "rich_objects_damaged");
}

TEST_F(RichObjectsTest, APageDecodesNoMorePixelsThanItsBudget) {
  // Small files of many pixels: five of 4096 × 4096, a quarter of the budget each.
  // (The same picture twice is decoded once.)
  QImage large(4096, 4096, QImage::Format_Mono);
  large.fill(1);
  rtf::TParagraph paragraph;
  for (int i = 0; i < 5; ++i) {
    // One pixel in a different place makes the bytes differ, and with them the hash that names the
    // resource. Equal pictures would share one decoded image and use up the budget once.
    large.setPixel(i, 0, 0);
    const QByteArray png = Png(large);
    // Shows that the number of bytes is not what makes the page refuse the fifth picture.
    ASSERT_LT(png.size(), 100'000);
    rtf::TPicture picture;
    picture.data.assign(png.constData(), static_cast<size_t>(png.size()));
    picture.goal_width = picture.goal_height = 1440;
    paragraph.runs.push_back({"", {}, picture});
  }
  const std::string stream = rtf::WriteRtf(rtf::TDocument{{paragraph}});
  QSignalSpy notices(&editor_, &TRichEdit::Notice);
  editor_.LoadFromStream(stream);
  // Four pictures of 4096 × 4096 use the budget up exactly and still fit; the fifth finds nothing
  // left.
  EXPECT_EQ(ShownImages(*editor_.document()).size(), 4u);
  ASSERT_EQ(notices.count(), 1);
  EXPECT_TRUE(notices[0][0].toString().contains("million pixels")) << notices[0][0].toString().toStdString();
  EXPECT_EQ(editor_.SaveToStream(), stream);
}

TEST_F(RichObjectsTest, HostilePicturesFailTheLoadAndKeepTheText) {
  editor_.LoadFromStream("{\\rtf1\\pard kept\\par}");
  // One byte more than a picture may have.
  const std::string over(rtf::kMaxPictureBytes + 1, '\x89');
  // The first stream announces a million bytes and ends long before them; the second gives its
  // length correctly but is over the limit.
  for (const std::string& stream :
       {std::string("{\\rtf1{\\pict\\pngblip\\bin1000000 89504e47}}"),
        "{\\rtf1{\\pict\\pngblip\\bin" + std::to_string(over.size()) + " " + over + "}}"}) {
    try {
      editor_.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const ERichTextLoadError& error) {
      EXPECT_STREQ(error.what(), "Failed to Load Stream");
      EXPECT_FALSE(error.Detail().empty());
    }
    // A load that fails must leave the page loaded before it in place.
    EXPECT_EQ(editor_.toPlainText(), "kept");
  }
}

TEST_F(RichObjectsTest, PastedImageIsStoredAsPng) {
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  // A single red pixel off the centre, so that a flipped or shifted image would not compare equal.
  image.setPixel(3, 4, qRgb(255, 0, 0));
  editor_.LoadFromStream("{\\rtf1\\pard ab\\par}");
  QTextCursor cursor(editor_.document());
  // Between the a and the b, so the picture has to split the text in two.
  cursor.setPosition(1);
  editor_.setTextCursor(cursor);
  QApplication::clipboard()->setImage(image);
  editor_.paste();

  const rtf::TDocument stored = rtf::ReadRtf(editor_.SaveToStream());
  const std::vector<rtf::TPicture> pictures = Pictures(stored);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].kind, rtf::TPictureKind::kPng);
  // 30 pixels of 15 twips each, 450.
  EXPECT_EQ(pictures[0].goal_width, 30 * 15);
  EXPECT_EQ(Pixels(DecodePicture(pictures[0])), Pixels(image));
  ASSERT_EQ(stored.paragraphs.at(0).runs.size(), 3u);
  EXPECT_EQ(stored.paragraphs[0].runs[0].text, "a");
  EXPECT_EQ(stored.paragraphs[0].runs[2].text, "b");

  // Copied back out, it is image data for other programs, and RTF.
  editor_.selectAll();
  editor_.copy();
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(copied->hasImage());
  EXPECT_TRUE(copied->formats().contains("text/rtf"));
  // The picture's object character must not appear in the plain text.
  EXPECT_EQ(copied->text(), "ab");
  EXPECT_EQ(Pixels(qvariant_cast<QImage>(copied->imageData())), Pixels(image));
  EXPECT_EQ(Pictures(rtf::ReadRtf(copied->data("text/rtf").toStdString())).size(), 1u);

  // Pasted as RTF into a page with a picture of its own, each shows its own.
  TRichEdit target;
  target.LoadFromStream(Fixture("windows_control_objects.rtf"));
  target.moveCursor(QTextCursor::End);
  target.paste();
  // Resources are named by a hash of the picture's bytes, so the pasted picture cannot take the
  // place of one the page already has. ShownImages leaves out the boxes of the metafile and the
  // object, hence three.
  const std::vector<QImage> shown = ShownImages(*target.document());
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], Pixels(QImage(FixturePath("picture.jpg"))));
  EXPECT_EQ(shown[1], Pixels(QImage(FixturePath("picture.png"))));
  EXPECT_EQ(shown[2], Pixels(image));
}

TEST_F(RichObjectsTest, TextTypedAfterAnObjectIsText) {
  editor_.LoadFromStream(Fixture("windows_control_objects.rtf"));
  const rtf::TDocument before = ToModel(*editor_.document());
  // Right after the PNG, and right after the object's box.
  for (const auto& [paragraph, run] : {std::pair{0, 3}, std::pair{1, 3}}) {
    SCOPED_TRACE(paragraph);
    // Looked up again in each round, because the first round's typing moves the second paragraph.
    const QTextBlock block = editor_.document()->findBlockByNumber(paragraph);
    int position = block.position();
    for (int i = 0; i <= run; ++i) {
      const rtf::TRun& r = before.paragraphs[paragraph].runs[i];
      // An object takes one position; text takes its length in UTF-16 units, which is how Qt
      // counts.
      position += r.picture || r.kept ? 1 : static_cast<int>(QString::fromStdString(r.text).size());
    }
    QTextCursor cursor(editor_.document());
    cursor.setPosition(position);
    editor_.setTextCursor(cursor);
    // The character before the cursor is the object itself, and its format must not pass to the
    // typed text, or the text would be stored as another object.
    QTest::keyClicks(&editor_, "typed");
    const rtf::TDocument after = rtf::ReadRtf(editor_.SaveToStream());
    const std::vector<rtf::TRun>& runs = after.paragraphs.at(paragraph).runs;
    ASSERT_GT(runs.size(), static_cast<size_t>(run + 1));
    EXPECT_TRUE(runs[run].picture || runs[run].kept);
    EXPECT_FALSE(runs[run + 1].picture || runs[run + 1].kept);
    // A prefix is enough: the typed text may have been joined to the text that follows it.
    EXPECT_TRUE(runs[run + 1].text.starts_with("typed")) << runs[run + 1].text;
  }
}

TEST_F(RichObjectsTest, DroppedImageFilesAreInsertedAsTheyAre) {
  QTemporaryDir folder;
  const QString name = folder.filePath("drop.jpg");
  ASSERT_TRUE(QFile::copy(FixturePath("picture.jpg"), name));
  editor_.LoadFromStream("{\\rtf1\\pard x\\par}");
  // The clipboard takes ownership of the data, so nothing deletes it here.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(name)});
  QApplication::clipboard()->setMimeData(data);
  editor_.paste();
  const std::vector<rtf::TPicture> pictures = Pictures(rtf::ReadRtf(editor_.SaveToStream()));
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].kind, rtf::TPictureKind::kJpeg);
  // The file's own bytes, not a picture encoded again.
  EXPECT_EQ(pictures[0].data, Fixture("picture.jpg"));
}

TEST_F(RichObjectsTest, PicturesBeyondTheLimitsAreRefusedWithAMessage) {
  editor_.LoadFromStream("{\\rtf1\\pard x\\par}");
  const std::string before = editor_.SaveToStream();
  QSignalSpy notices(&editor_, &TRichEdit::Notice);
  // One pixel too many in width here and in height below, through two different ways in: an image
  // and a file's bytes.
  QImage wide(kMaxPicturePixels + 1, 2, QImage::Format_RGB32);
  wide.fill(Qt::white);
  QImage tall(2, kMaxPicturePixels + 1, QImage::Format_RGB32);
  tall.fill(Qt::white);
  EXPECT_FALSE(editor_.InsertImage(wide));
  EXPECT_FALSE(editor_.InsertPictureFile(Png(tall)));
  EXPECT_FALSE(editor_.InsertPictureFile(QByteArray("not a picture")));
  // Each refusal is told on its own, unlike the notices of a load, which are put together into
  // one.
  ASSERT_EQ(notices.count(), 3);
  EXPECT_TRUE(notices[0][0].toString().contains("too large"));
  EXPECT_TRUE(notices[1][0].toString().contains("too large"));
  EXPECT_TRUE(notices[2][0].toString().contains("cannot be read"));
  // A refused picture must leave no trace, not even an empty paragraph or a box.
  EXPECT_EQ(editor_.SaveToStream(), before);
  // Exactly at the limit is still allowed.
  QImage widest(kMaxPicturePixels, 1, QImage::Format_RGB32);
  widest.fill(Qt::white);
  EXPECT_TRUE(editor_.InsertImage(widest));
}

TEST_F(RichObjectsTest, WhatCannotBeKeptIsSaidOnceOnLoad) {
  QSignalSpy notices(&editor_, &TRichEdit::Notice);
  editor_.LoadFromStream("{\\rtf1{\\header a}{\\footer b}\\pard text\\par}");
  ASSERT_EQ(notices.count(), 1);
  EXPECT_EQ(notices[0][0].toString(), "Headers and footers are not kept.");
  editor_.LoadFromStream("{\\rtf1\\pard text\\par}");
  // Still the one from the first load: a load with nothing to report sends no signal, and the list
  // of notices belongs to the latest load.
  EXPECT_EQ(notices.count(), 1);
  EXPECT_TRUE(editor_.LoadNotices().empty());
}

}  // namespace
}  // namespace kestrel::richbar::richedit
