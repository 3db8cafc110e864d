/*
 * Turns streams, pasted data and pictures into the text of a QTextEdit and back, with an RTF model
 * between the two. Loading and rich pasting build a model and write it into a document; saving and
 * copying read a model from one. Each change of the text runs DetectLinks, which keeps links_ in
 * step with the document, and the mouse handlers look links up there. The indent methods work in
 * points, while the formats behind them are read and set in twips.
 */
#include "richbar/richedit/rich_edit.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cmath>
#include <memory>

#include "content/rtf/code_page.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"
#include "richbar/richedit/rich_text_document.h"

namespace kestrel::richbar::richedit {

namespace rtf = content::rtf;

namespace {

constexpr double kTwipsPerPoint = 20.0;
// The clipboard formats of RTF: the registered MIME type and the one X11
// applications offer.
constexpr const char* kRtfMimeTypes[] = {"text/rtf", "application/rtf"};
constexpr double kPrintMarginInches = 1.0;

// Rounds to the nearest twip, so a product just below a whole number is not cut down to the next
// lower one.
int PointsToTwips(double points) { return static_cast<int>(std::lround(points * kTwipsPerPoint)); }

}  // namespace

// contentsChange comes with every edit, load and undo, so links_ needs no other caller to stay
// current. Mouse tracking delivers moves without a pressed button, which the pointing hand over
// links depends on.
TRichEdit::TRichEdit(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  viewport()->setMouseTracking(true);
  connect(document(), &QTextDocument::contentsChange, this, &TRichEdit::DetectLinks);
}

void TRichEdit::LoadFromStream(std::string_view bytes) {
  // Everything is read before the text is touched, so a failure keeps it.
  const bool rich = rtf::LooksLikeRtf(bytes);
  // Either model or plain is filled, depending on rich. Both throws below happen before the widget
  // or load_notices_ changes.
  rtf::TDocument model;
  QString plain;
  std::vector<std::string> notices;
  if (rich) {
    try {
      model = rtf::ReadRtf(bytes, &notices);
    } catch (const rtf::ERtfError& e) {
      throw ERichTextLoadError(e.what());
    }
  } else if (bytes.find('\0') != std::string_view::npos) {
    throw ERichTextLoadError("the stream is neither RTF nor text: it holds a NUL byte");
  } else {
    plain = QString::fromStdString(rtf::DecodePlainText(bytes));
    // Pairs go first: with the single CR replaced before them, "a\r\nb" would become two line ends
    // instead of one.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QChar('\r'), QChar('\n'));
  }
  const bool undo = isUndoRedoEnabled();
  // Switching undo off also empties the undo history, so neither the load nor the edits before it
  // can be undone. The earlier setting comes back once the text is in place.
  setUndoRedoEnabled(false);
  load_notices_.clear();
  for (const std::string& notice : notices) load_notices_.push_back(QString::fromStdString(notice));
  if (rich) {
    FromModel(model, *document(), &load_notices_);
  } else {
    setPlainText(plain);
  }
  setUndoRedoEnabled(undo);
  moveCursor(QTextCursor::Start);
  // Comes after the text is filled in, since that counts as a change.
  document()->setModified(false);
  if (!load_notices_.empty()) {
    QString text = QStringList(load_notices_.begin(), load_notices_.end()).join(QStringLiteral("; "));
    text[0] = text[0].toUpper();
    emit Notice(text + QStringLiteral("."));
  }
}

std::string TRichEdit::SaveToStream() const { return rtf::WriteRtf(ToModel(*document())); }

void TRichEdit::Print(QPrinter& printer, const QString& job_name) {
  printer.setDocName(job_name);
  // Set before paintRect is read below, which already has these margins taken off.
  printer.setPageMargins(
      QMarginsF(kPrintMarginInches, kPrintMarginInches, kPrintMarginInches, kPrintMarginInches),
      QPageLayout::Inch);
  // A copy laid out on the printable area: with a page size of its own the
  // document adds no margins to the printer's.
  std::unique_ptr<QTextDocument> copy(document()->clone());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchX() : 96.0;
  copy->setDocumentMargin(0);
  // Inches times dots per inch give the page in the layout's units: a printable area of 6.5 by 9
  // inches at 96 dpi makes pages of 624 by 864.
  copy->setPageSize(printer.pageLayout().paintRect(QPageLayout::Inch).size() * dpi);
  copy->print(&printer);
}

bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
  for (const char* type : kRtfMimeTypes) {
    if (source->hasFormat(type)) return true;
  }
  if (source->hasImage()) return true;
  return QTextEdit::canInsertFromMimeData(source);
}

// The common end of InsertPictureFile and InsertImage: without a picture, the reason goes out as a
// Notice and the text stays untouched.
bool TRichEdit::InsertPicture(const std::optional<rtf::TPicture>& picture, const QString& why) {
  if (!picture) {
    emit Notice(why);
    return false;
  }
  QTextCursor cursor = textCursor();
  // The qualified name reaches the free function; unqualified, the member of the same name would
  // hide it.
  richedit::InsertPicture(cursor, *picture);
  setTextCursor(cursor);
  ensureCursorVisible();
  return true;
}

bool TRichEdit::InsertPictureFile(const QByteArray& bytes) {
  QString why;
  const std::optional<rtf::TPicture> picture = PictureFromFile(bytes, &why);
  return InsertPicture(picture, why);
}

bool TRichEdit::InsertImage(const QImage& image) {
  QString why;
  const std::optional<rtf::TPicture> picture = PictureFromImage(image, &why);
  return InsertPicture(picture, why);
}

namespace {

// The local files among `urls` when all are image files Qt can read.
std::optional<QStringList> ImageFiles(const QList<QUrl>& urls) {
  // All or nothing: one remote URL or one file of no known image format gives nullopt, as does an
  // empty list, and the caller goes on to the other formats.
  QStringList files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile() || QImageReader::imageFormat(url.toLocalFile()).isEmpty()) return std::nullopt;
    files.append(url.toLocalFile());
  }
  if (files.isEmpty()) return std::nullopt;
  return files;
}

}  // namespace

// Takes the first form that works, in this order: RTF, image data, image files, HTML, then
// whatever QTextEdit makes of the rest. RTF and HTML both end as a model, which is written into a
// scratch document and inserted from there.
void TRichEdit::insertFromMimeData(const QMimeData* source) {
  if (!acceptRichText()) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  rtf::TDocument model;
  bool rich = false;
  for (const char* type : kRtfMimeTypes) {
    const QByteArray bytes = source->data(type);
    if (rich || !rtf::LooksLikeRtf(std::string_view(bytes.constData(), bytes.size()))) continue;
    try {
      model = rtf::ReadRtf(std::string_view(bytes.constData(), bytes.size()));
      rich = true;
    } catch (const rtf::ERtfError&) {
      // Unreadable RTF on the clipboard: the other formats are tried.
    }
  }
  if (!rich && source->hasImage()) {
    InsertImage(qvariant_cast<QImage>(source->imageData()));
    return;
  }
  if (!rich && source->hasUrls()) {
    if (const std::optional<QStringList> files = ImageFiles(source->urls())) {
      for (const QString& name : *files) {
        QFile file(name);
        // The size is checked before the file is read whole.
        if (file.size() > static_cast<qint64>(rtf::kMaxPictureBytes)) {
          emit Notice(PictureLimitText());
          continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
          emit Notice(QStringLiteral("The picture %1 cannot be read.").arg(name));
          continue;
        }
        InsertPictureFile(file.readAll());
      }
      // Returns even when files were refused, so their names are not pasted as text instead.
      return;
    }
  }
  if (!rich && source->hasHtml()) {
    QTextDocument html;
    html.setDefaultFont(document()->defaultFont());
    html.setHtml(source->html());
    // Reading the HTML into a model drops what the model cannot hold, and from here on it is
    // treated like RTF.
    model = ToModel(html);
    rich = true;
  }
  if (!rich) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  QTextDocument pasted;
  pasted.setDefaultFont(document()->defaultFont());
  FromModel(model, pasted);
  // Replaces the selection, if there is one, as a paste should.
  textCursor().insertFragment(QTextDocumentFragment(&pasted));
  AddPictureResources(*document());
  ensureCursorVisible();
}

// The caller owns the returned object, as Qt expects of this override.
QMimeData* TRichEdit::createMimeDataFromSelection() const {
  // A plain QMimeData: the one QTextEdit makes lists only its own formats,
  // so other programs would never see RTF or a picture added to it.
  auto* data = new QMimeData;
  const QTextDocumentFragment fragment = textCursor().selection();
  // Qt puts this character where an inline object stands; as plain text it would mean nothing.
  data->setText(fragment.toPlainText().remove(QChar(QChar::ObjectReplacementCharacter)));
  data->setHtml(fragment.toHtml());
  // ToModel takes a whole document, so the selection is first copied into one of its own.
  QTextDocument selection;
  selection.setDefaultFont(document()->defaultFont());
  QTextCursor(&selection).insertFragment(fragment);
  const std::string rtf = rtf::WriteRtf(ToModel(selection));
  data->setData(kRtfMimeTypes[0], QByteArray(rtf.data(), static_cast<qsizetype>(rtf.size())));
  // Pictures are offered to programs that read no RTF.
  const std::vector<QImage> images = PictureImages(selection, 1);
  if (!images.empty()) data->setImageData(images.front());
  return data;
}

// The format keeps the left indent of the other lines and, relative to it, that of the first line,
// so the first line's distance from the edge is the sum. LeftIndent turns the relative part round:
// first = -300 twips reads as 15 points.
double TRichEdit::FirstIndent() const {
  const TIndents indents = IndentsOf(textCursor().block());
  return (indents.left + indents.first) / kTwipsPerPoint;
}

double TRichEdit::LeftIndent() const { return -IndentsOf(textCursor().block()).first / kTwipsPerPoint; }

double TRichEdit::RightIndent() const { return IndentsOf(textCursor().block()).right / kTwipsPerPoint; }

// Runs `change` on the indents of each paragraph the selection touches, even partly; without a
// selection that is the cursor's paragraph. Each one starts from its own values, so indents that
// `change` leaves alone may differ between paragraphs. The edit block makes it all one undo step.
template <typename Change>
void TRichEdit::ChangeIndents(Change change) {
  QTextCursor cursor = textCursor();
  QTextBlock block = document()->findBlock(cursor.selectionStart());
  const QTextBlock last = document()->findBlock(cursor.selectionEnd());
  cursor.beginEditBlock();
  while (block.isValid()) {
    TIndents indents = IndentsOf(block);
    change(indents);
    QTextCursor at(block);
    SetIndents(at, indents);
    if (block == last) break;
    block = block.next();
  }
  cursor.endEditBlock();
}

void TRichEdit::SetFirstIndent(double points) {
  ChangeIndents([points](TIndents& indents) {
    // The other lines move along. With left 700 and first -300, setting 30 points gives left 600 +
    // 300 = 900, and the first line sits at 600.
    const int offset = -indents.first;
    indents.left = PointsToTwips(points) + offset;
  });
}

void TRichEdit::SetLeftIndent(double points) {
  ChangeIndents([points](TIndents& indents) {
    // Read before first is overwritten: the first line must stay where it is while left is worked
    // out again from it.
    const int first_line = indents.left + indents.first;
    indents.first = -PointsToTwips(points);
    indents.left = first_line - indents.first;
  });
}

void TRichEdit::SetRightIndent(double points) {
  ChangeIndents([points](TIndents& indents) { indents.right = PointsToTwips(points); });
}

bool TRichEdit::Bullet() const { return IsBullet(textCursor().block()); }

void TRichEdit::SetBullet(bool on) {
  QTextCursor cursor = textCursor();
  richedit::SetBullet(cursor, on);
}

// Rebuilds links_ in text order from three parts: links before the touched paragraphs as they
// were, those found anew within them, and those behind, shifted. This works because a link never
// crosses a paragraph end.
void TRichEdit::DetectLinks(int position, int removed, int added) {
  // Only the paragraphs the change touched are searched again; links behind
  // them move by the change in length.
  const int delta = added - removed;
  const QTextBlock first = document()->findBlock(position);
  QTextBlock last = document()->findBlock(position + added);
  // The reported range can reach past the last paragraph, where findBlock gives an invalid block.
  if (!last.isValid()) last = document()->lastBlock();
  const qsizetype from = first.position();
  const qsizetype to = last.position() + last.length();
  QList<TLink> links;
  for (const TLink& link : std::as_const(links_)) {
    if (link.start + link.length <= from) links.append(link);
  }
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    for (TLink link : FindLinks(block.text())) {
      link.start += block.position();
      links.append(link);
    }
    if (block == last) break;
  }
  for (TLink link : std::as_const(links_)) {
    // `to` is a position after the change, the old links count from before it. Typing "xyz" into
    // the first line of "ab\nwww.c.d" gives to = 6 and delta = 3, so the link at old position 3
    // passes and moves to 6.
    if (link.start >= to - delta) {
      link.start += delta;
      links.append(link);
    }
  }
  links_ = std::move(links);

  QList<ExtraSelection> selections;
  QTextCharFormat look;
  look.setForeground(QColor(Qt::blue));
  look.setFontUnderline(true);
  for (const TLink& link : std::as_const(links_)) {
    QTextCursor cursor(document());
    cursor.setPosition(static_cast<int>(link.start));
    cursor.setPosition(static_cast<int>(link.start + link.length), QTextCursor::KeepAnchor);
    selections.append({cursor, look});
  }
  // Replaces the whole list, so links that are gone lose their look; selections set by anyone else
  // would go too.
  setExtraSelections(selections);
}

// The result points into links_ and holds only until the next change of the text.
const TLink* TRichEdit::LinkAt(const QPoint& viewport_position) const {
  const QTextCursor cursor = cursorForPosition(viewport_position);
  // The cursor lies between characters: the one to its right is the one hit,
  // unless the point is right of it.
  const QRect caret = cursorRect(cursor);
  // For a link at 12 to 32, a point on the right half of its last character gives cursor position
  // 33; the caret lies right of the point, so 32 is tested and hit. Blank space behind the link
  // stays at 33 and misses.
  const int position = cursor.position() - (viewport_position.x() < caret.left() ? 1 : 0);
  for (const TLink& link : links_) {
    if (position >= link.start && position < link.start + link.length) return &link;
  }
  return nullptr;
}

void TRichEdit::mousePressEvent(QMouseEvent* event) {
  press_position_ = event->position().toPoint();
  QTextEdit::mousePressEvent(event);
}

void TRichEdit::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
  const QPoint position = event->position().toPoint();
  // A release more than 3 pixels from the press, across and down added up, ends a drag or a
  // selection and is no click.
  if (event->button() != Qt::LeftButton || (position - press_position_).manhattanLength() > 3) return;
  // A copy: a slot may change the text, and with it the list of links.
  if (const TLink* link = LinkAt(position)) {
    const QString url = link->url;
    emit LinkClicked(url);
  } else if (const QString anchor = anchorAt(position); !anchor.isEmpty()) {
    emit LinkClicked(anchor);
  }
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event) {
  QTextEdit::mouseMoveEvent(event);
  const QPoint position = event->position().toPoint();
  const bool link = LinkAt(position) != nullptr || !anchorAt(position).isEmpty();
  // Set after the base class has handled the move, so that this shape is the one that stays.
  viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

}  // namespace kestrel::richbar::richedit
