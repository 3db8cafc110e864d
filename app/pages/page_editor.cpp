/*
 * Gives a page editor its context menu, link opening and printing. The support object sits on the
 * editor as its child and turns the editor's signals into actions. Printing runs through one free
 * function, which the full-window editor calls too with a layout of its own. Print and link
 * failures are reported through the error handler.
 */
#include "app/pages/page_editor.h"

#include <QDesktopServices>
#include <QMenu>
#include <QPrinter>
#include <QUrl>

#include "app/chrome/error_handler.h"
#include "app/pages/rich_text_window.h"
#include "richbar/dialogs/dialogs.h"
#include "richbar/richedit/rich_edit.h"

namespace kestrel::app::pages {

namespace dialogs = richbar::dialogs;

namespace richedit = richbar::richedit;

QPageLayout DefaultPageLayout() {
  return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(1, 1, 1, 1),
                     QPageLayout::Inch);
}

void PrintRichText(richedit::TRichEdit& editor, dialogs::TDialogs& dialogs, QWidget* parent,
                   const QPageLayout& layout) {
  QPrinter printer;
  // Name and layout are set before the dialog runs, so that it is handed them, and what it leaves
  // in `printer` is what gets printed; a refused dialog prints nothing.
  printer.setDocName(kPrintJobName);
  printer.setPageLayout(layout);
  if (!dialogs.Print(parent, printer)) return;
  editor.Print(printer, kPrintJobName);
}

TPageEditorSupport::TPageEditorSupport(richedit::TRichEdit& editor, dialogs::TDialogs& dialogs,
                                       chrome::TErrorHandler& errors)
    : QObject(&editor), editor_(editor), dialogs_(dialogs), errors_(errors) {
  // Without this policy Qt does not emit customContextMenuRequested, and ShowMenu would not run.
  editor_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&editor_, &QWidget::customContextMenuRequested, this, &TPageEditorSupport::ShowMenu);
  connect(&editor_, &richedit::TRichEdit::LinkClicked, this, &TPageEditorSupport::OpenLink);
}

void TPageEditorSupport::ShowMenu(const QPoint& position) {
  std::unique_ptr<QMenu> menu(editor_.createStandardContextMenu(position));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Edit Rich Text..."), this, [this] { OpenFullWindow(); });
  menu->addAction(QStringLiteral("Print..."), this, [this] { PrintText(); });
  menu->exec(editor_.mapToGlobal(position));
}

void TPageEditorSupport::PrintText() {
  errors_.Run([&] { PrintRichText(editor_, dialogs_, editor_.window()); });
}

QWidget* TPageEditorSupport::OpenFullWindow() {
  auto* window = new TRichTextWindow(editor_, dialogs_, errors_, editor_.window());
  window->open();
  return window;
}

void TPageEditorSupport::OpenLink(const QString& url) {
  // fromUserInput also takes addresses without a scheme, such as a bare host name.
  QUrl target = QUrl::fromUserInput(url);
  if (!target.isValid() || !QDesktopServices::openUrl(target)) {
    errors_.Show(QStringLiteral("Cannot start the program for %1").arg(url));
  }
}

}  // namespace kestrel::app::pages
