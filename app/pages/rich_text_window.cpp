/*
 * Edits a copy of a page's text in a window of its own. The constructor streams the page into a
 * second editor, and the text comes back through SaveAndExit, reached by its command or by a Yes
 * when the window is closed with changes. Loading, saving to a file, printing and inserting work
 * on the copy alone. The commands run inside the error handler, so a step that fails just throws
 * and the window stays open. The page editor is held by reference and must outlive the window.
 */
#include "app/pages/rich_text_window.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/chrome/error_handler.h"
#include "app/chrome/hint.h"
#include "app/pages/format_bar_slot.h"
#include "app/pages/page_editor.h"
#include "richbar/dialogs/dialogs.h"
#include "richbar/richedit/rich_edit.h"

namespace kestrel::app::pages {

namespace dialogs = richbar::dialogs;

namespace richedit = richbar::richedit;

namespace {

const QString kRichTextFilter = QStringLiteral("Rich Text Files (*.rtf);;Text Files (*.txt);;All Files (*)");

std::string ReadWholeFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot open file " + name.toStdString());
  const QByteArray bytes = file.readAll();
  return bytes.toStdString();
}

void WriteWholeFile(const QString& name, const std::string& bytes) {
  QFile file(name);
  // All three steps are needed: QFile buffers, so a write can take all the bytes and still fail
  // when flush hands them to the system.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
      !file.flush()) {
    throw std::runtime_error("Cannot write file " + name.toStdString());
  }
}

bool QtPageSetup(QWidget* parent, QPrinter& printer) {
  QPageSetupDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

TRichTextWindow::TRichTextWindow(richedit::TRichEdit& page, dialogs::TDialogs& dialogs,
                                 chrome::TErrorHandler& errors, QWidget* parent)
    : QDialog(parent), page_(page), dialogs_(dialogs), errors_(errors) {
  page_setup = QtPageSetup;
  page_layout_ = DefaultPageLayout();
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("RichTextWindow"));
  setWindowTitle(QStringLiteral("Edit Rich Text"));
  setSizeGripEnabled(true);
  resize(800, 600);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menus = new QMenuBar(this);
  layout->setMenuBar(menus);
  toolbar_ = new QToolBar(this);
  layout->addWidget(toolbar_);
  // The bar's places go into the layout before the editor exists, so that they come above it;
  // AddFormatBar fills them once there is an editor to act on.
  const TFormatBarSlots bar_slots = AddFormatBarSlots(*this, *layout, QStringLiteral("Format"));
  editor_ = new richedit::TRichEdit(this);
  editor_->setFont(page_.font());
  // The copy goes through the stream form, so the two documents share nothing: typing here leaves
  // the page as it is.
  editor_->LoadFromStream(page_.SaveToStream());
  AddFormatBar(bar_slots, *editor_, dialogs_);
  layout->addWidget(editor_, 1);
  status_bar_ = new QStatusBar(this);
  layout->addWidget(status_bar_);
  connect(editor_, &richedit::TRichEdit::Notice, status_bar_,
          [this](const QString& text) { status_bar_->showMessage(text); });

  QMenu* file = menus->addMenu(QStringLiteral("&File"));
  for (QAction* action : {
           AddAction(QStringLiteral("&Load..."), QStringLiteral("Load|Load a rich-text file"),
                     [this] { LoadFile(); }),
           AddAction(QStringLiteral("Save &As..."), QStringLiteral("Save As|Save the text to a file"),
                     [this] { SaveFileAs(); }),
           AddAction(QStringLiteral("Save and E&xit"),
                     QStringLiteral("Save and Exit|Keep the text and close"), [this] { SaveAndExit(); }),
           AddAction(QStringLiteral("&Print..."), QStringLiteral("Print|Print the text"),
                     [this] { PrintText(); }),
           AddAction(QStringLiteral("Page Set&up..."),
                     QStringLiteral("Page Setup|Choose the paper and margins"), [this] { PageSetup(); }),
       }) {
    file->addAction(action);
    toolbar_->addAction(action);
  }
  QMenu* insert = menus->addMenu(QStringLiteral("&Insert"));
  insert->addAction(AddAction(QStringLiteral("Insert &Object..."),
                              QStringLiteral("Insert Object|Insert a picture"), [this] { InsertObject(); }));
  QMenu* view = menus->addMenu(QStringLiteral("&View"));
  view->addAction(AddSwitch(QStringLiteral("&Format Bar"), bar_slots.bar));
  view->addAction(AddSwitch(QStringLiteral("&Toolbar"), toolbar_));
  view->addAction(AddSwitch(QStringLiteral("&Status Bar"), status_bar_));
  // No handler is passed, as the switch works through `toggled`. It is checked before the connect,
  // so this first setting does not run the lambda.
  QAction* hints = AddAction(QStringLiteral("&Hints"), QStringLiteral("Hints|Show hints"), {});
  hints->setCheckable(true);
  hints->setChecked(true);
  connect(hints, &QAction::toggled, this, [this](bool on) {
    hints_ = on;
    status_bar_->clearMessage();
  });
  view->addAction(hints);
  view->addAction(AddSwitch(QStringLiteral("&Ruler"), bar_slots.ruler));
}

QAction* TRichTextWindow::AddAction(const QString& caption, const QString& hint,
                                    const std::function<void()>& handler) {
  auto* action = new QAction(caption, this);
  chrome::SetHint(*action, hint);
  // An empty handler leaves the action unconnected, as for the switches. The others run inside
  // errors_.Run, as an exception must not escape into Qt's signal dispatch.
  if (handler) connect(action, &QAction::triggered, this, [this, handler] { errors_.Run(handler); });
  actions_.append(action);
  return action;
}

QAction* TRichTextWindow::AddSwitch(const QString& caption, QWidget* target) {
  // The hint is the caption without its mnemonic mark: "&Status Bar" gives "Status Bar".
  QAction* action = AddAction(caption, caption.mid(0).remove(QLatin1Char('&')), {});
  action->setCheckable(true);
  action->setChecked(true);
  connect(action, &QAction::toggled, target, &QWidget::setVisible);
  return action;
}

QAction* TRichTextWindow::Action(const QString& caption) const {
  // Compares the full caption with its ampersand: "&Print..." is found, "Print..." gives nullptr.
  for (QAction* action : actions_) {
    if (action->text() == caption) return action;
  }
  return nullptr;
}

bool TRichTextWindow::event(QEvent* event) {
  // Hovered actions send their hint as a StatusTip event. QDialog does not show it by itself, so
  // it is done here; with hints off, returning true swallows the event.
  if (event->type() == QEvent::StatusTip) {
    if (!hints_) return true;
    status_bar_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  if (event->type() == QEvent::ToolTip && !hints_) return true;
  return QDialog::event(event);
}

void TRichTextWindow::LoadFile() {
  const std::optional<QString> name =
      dialogs_.OpenFileName(this, QStringLiteral("Load"), QString(), kRichTextFilter, QStringLiteral("rtf"));
  if (!name) return;
  // The file is read before the editor is touched: if ReadWholeFile throws, the old text stays.
  editor_->LoadFromStream(ReadWholeFile(*name));
}

void TRichTextWindow::SaveFileAs() {
  const std::optional<QString> name = dialogs_.SaveFileName(this, QStringLiteral("Save As"), QString(),
                                                            kRichTextFilter, QStringLiteral("rtf"));
  if (!name) return;
  WriteWholeFile(*name, editor_->SaveToStream());
}

void TRichTextWindow::SaveAndExit() {
  page_.LoadFromStream(editor_->SaveToStream());
  // Set after the load, so that the page ends up modified whatever the load does to the flag.
  // accept() comes last: a throw before it leaves the window open with its text.
  page_.document()->setModified(true);
  accept();
}

// Escape and the window's close button both end here, as QDialog's closeEvent calls reject().
// Cancel returns without closing; Yes returns too, as SaveAndExit closes through accept(); No, or
// an unchanged text, falls through to the plain close.
void TRichTextWindow::reject() {
  if (editor_->document()->isModified()) {
    const QMessageBox::StandardButton answer =
        dialogs_.Message(this, QMessageBox::Question, windowTitle(),
                         QStringLiteral("Put the changed text back into the page?"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) {
      errors_.Run([this] { SaveAndExit(); });
      return;
    }
  }
  QDialog::reject();
}

void TRichTextWindow::PrintText() { PrintRichText(*editor_, dialogs_, this, page_layout_); }

void TRichTextWindow::PageSetup() {
  QPrinter printer;
  printer.setPageLayout(page_layout_);
  // The layout is kept only on acceptance and lasts as long as this window: later prints start
  // from it, a new window from DefaultPageLayout.
  if (page_setup && page_setup(this, printer)) page_layout_ = printer.pageLayout();
}

void TRichTextWindow::InsertObject() {
  const std::optional<QString> name = dialogs_.OpenFileName(
      this, QStringLiteral("Insert Object"), QString(),
      QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif);;All Files (*)"), QString());
  if (!name) return;
  const QImage image(*name);
  // QImage reports an unreadable file as a null image, not as an exception; throwing here leaves
  // the text alone.
  if (image.isNull()) throw std::runtime_error("Cannot read the picture " + name->toStdString());
  editor_->textCursor().insertImage(image);
}

}  // namespace kestrel::app::pages
