/*
 * Searches a knowledge base in short slices on the user interface's own thread and lists the
 * matches as they come. Starting a search asks the owner which table to read, creates the search
 * object with its callbacks and starts a timer; each tick does a little work, until the search
 * ends, fails or is cancelled. A row keeps everything needed to find its match again, so it can be
 * chosen after the search object is gone. Work that may throw goes through the guard, which
 * reports the failure.
 */
#include "app/find/knowledge_search_dock.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTreeWidget>

namespace kestrel::app::find {
namespace {

// The order must match the header labels set in the constructor.
enum TColumn { kCaptionColumn, kFieldColumn, kContextColumn };
// The HTML is stored on the context column, the other roles on the caption column; reading one
// from the wrong column gives an empty value.
enum TRole { kIdRole = Qt::UserRole, kFieldRole, kOffsetRole, kLengthRole, kMatchRole, kHtmlRole };

// An index into this array is also the index of the field's check box in `fields_`.
constexpr search::TSearchField kFields[] = {search::TSearchField::kTopic, search::TSearchField::kContent,
                                            search::TSearchField::kExample, search::TSearchField::kNotes};

// The page names the editor shows for the fields.
QString FieldTitle(search::TSearchField field) {
  switch (field) {
    case search::TSearchField::kTopic:
      return QStringLiteral("Caption");
    case search::TSearchField::kContent:
      return QStringLiteral("Tutor");
    case search::TSearchField::kExample:
      return QStringLiteral("Example");
    case search::TSearchField::kNotes:
      return QStringLiteral("Notes");
  }
  return {};
}

// Draws the context column from its HTML, the match in bold.
class TContextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A row without HTML, such as one for an unreadable page, takes the standard path and so keeps
  // its red text.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString html = index.data(kHtmlRole).toString();
    if (html.isEmpty()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text emptied, the style draws just the background and the selection; otherwise the
    // plain text would show beneath the HTML.
    plain.text.clear();
    QStyle* style = plain.widget != nullptr ? plain.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    QTextDocument document;
    document.setDefaultFont(option.font);
    document.setHtml(html);
    document.setDocumentMargin(2);
    painter->save();
    painter->translate(option.rect.topLeft());
    // The origin is now the cell's corner, so the clip starts at 0, 0. The document is not wrapped
    // to the column, and a long line would run into what lies beside it.
    painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    if (option.state & QStyle::State_Selected) {
      // The document paints with its own palette, so the text colour of a selected row has to be
      // passed on.
      context.palette.setColor(QPalette::Text, option.palette.color(QPalette::HighlightedText));
    }
    document.documentLayout()->draw(painter, context);
    painter->restore();
  }
};

}  // namespace

TKnowledgeSearchDock::TKnowledgeSearchDock(QWidget* parent, engine::TFileSession& session,
                                           std::function<std::optional<TTarget>()> target,
                                           std::function<bool(const std::function<void()>&)> guard)
    : QDockWidget(QStringLiteral("Find in Knowledge Base"), parent),
      session_(session),
      target_(std::move(target)),
      guard_(std::move(guard)) {
  setObjectName(QStringLiteral("KnowledgeSearchDock"));
  auto* body = new QWidget(this);
  auto* layout = new QGridLayout(body);
  text_ = new QLineEdit(body);
  text_->setObjectName(QStringLiteral("SearchText"));
  text_->setPlaceholderText(QStringLiteral("Text to find in every topic"));
  search_button_ = new QPushButton(QStringLiteral("&Search"), body);
  search_button_->setObjectName(QStringLiteral("SearchButton"));
  cancel_button_ = new QPushButton(QStringLiteral("Cancel"), body);
  cancel_button_->setObjectName(QStringLiteral("CancelButton"));
  cancel_button_->setEnabled(false);
  auto* options = new QHBoxLayout;
  match_case_ = new QCheckBox(QStringLiteral("Match case"), body);
  whole_words_ = new QCheckBox(QStringLiteral("Whole words only"), body);
  options->addWidget(match_case_);
  options->addWidget(whole_words_);
  options->addSpacing(12);
  for (size_t i = 0; i < std::size(kFields); ++i) {
    fields_[i] = new QCheckBox(FieldTitle(kFields[i]), body);
    fields_[i]->setObjectName(QStringLiteral("Search") +
                              QString::fromUtf8(search::FieldName(kFields[i]).data()));
    fields_[i]->setChecked(true);
    options->addWidget(fields_[i]);
  }
  options->addStretch();
  results_ = new QTreeWidget(body);
  results_->setObjectName(QStringLiteral("SearchResults"));
  results_->setRootIsDecorated(false);
  // Spares the tree from measuring each row, which counts with many matches; the context is drawn
  // as a single line to suit.
  results_->setUniformRowHeights(true);
  results_->setHeaderLabels({QStringLiteral("Topic"), QStringLiteral("Page"), QStringLiteral("Text")});
  results_->header()->setStretchLastSection(true);
  results_->setItemDelegateForColumn(kContextColumn, new TContextDelegate(results_));
  progress_ = new QProgressBar(body);
  progress_->setObjectName(QStringLiteral("SearchProgress"));
  progress_->setValue(0);
  layout->addWidget(text_, 0, 0);
  layout->addWidget(search_button_, 0, 1);
  layout->addWidget(cancel_button_, 0, 2);
  layout->addLayout(options, 1, 0, 1, 3);
  layout->addWidget(results_, 2, 0, 1, 3);
  layout->addWidget(progress_, 3, 0, 1, 3);
  setWidget(body);

  // A timer with interval 0 fires whenever the event loop has handled its waiting events, so
  // slices take turns with input and painting.
  timer_.setInterval(0);
  connect(&timer_, &QTimer::timeout, this, &TKnowledgeSearchDock::RunSlice);
  connect(search_button_, &QPushButton::clicked, this, &TKnowledgeSearchDock::StartSearch);
  connect(text_, &QLineEdit::returnPressed, this, &TKnowledgeSearchDock::StartSearch);
  connect(cancel_button_, &QPushButton::clicked, this, &TKnowledgeSearchDock::CancelSearch);
  connect(results_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Choose(item); });
}

TKnowledgeSearchDock::~TKnowledgeSearchDock() = default;

// An empty text changes nothing, not even a search under way. Otherwise the old search is stopped
// before the list is cleared, so its matches cannot mix with the new ones.
void TKnowledgeSearchDock::StartSearch() {
  if (text_->text().isEmpty()) return;
  Stop();
  results_->clear();
  progress_->setValue(0);
  guard_([this] {
    const std::optional<TTarget> target = target_();
    // The owner has already told the user why; the dock stays idle with an empty list.
    if (!target) return;
    search::TSearchQuery query;
    query.text = text_->text().toStdString();
    query.options = {.match_case = match_case_->isChecked(), .whole_words = whole_words_->isChecked()};
    // Emptied first, so that the ticked boxes alone decide, whatever the query starts out with.
    query.fields.clear();
    for (size_t i = 0; i < std::size(kFields); ++i) {
      if (fields_[i]->isChecked()) query.fields.push_back(kFields[i]);
    }
    search_ =
        std::make_unique<search::TKnowledgeSearch>(target->directory, target->table_name, query, &session_);
    // The callbacks capture `this`, which holds as the dock owns the search and outlives it.
    search_->OnMatch = [this](const search::TSearchMatch& match) { AddResult(match); };
    search_->OnProgress = [this](uint32_t done, uint32_t total) {
      // A maximum of 0 would turn the bar into a busy indicator, so a table without records counts
      // as 1. The maximum comes first because the bar ignores a value outside its range.
      progress_->setMaximum(static_cast<int>(std::max<uint32_t>(total, 1)));
      progress_->setValue(static_cast<int>(done));
    };
    // Reached only when the search object exists: an exception before this leaves the timer
    // stopped and Cancel disabled.
    cancel_button_->setEnabled(true);
    timer_.start();
  });
}

void TKnowledgeSearchDock::CancelSearch() {
  if (search_) search_->Cancel();
  Stop();
}

// Steps on until the time for one slice is used up or the search is done. The clock is read
// between steps, so a slice can overrun by the length of one step.
void TKnowledgeSearchDock::RunSlice() {
  QElapsedTimer clock;
  clock.start();
  bool more = true;
  const bool ran = guard_([&] {
    while (more && clock.elapsed() < kSliceMilliseconds) more = search_->Step(8);
  });
  // A failed slice ends the search as well; with the timer still running, the same error could be
  // reported again at each tick.
  if (!ran || !more) Stop();
}

// May be called with or without a search under way; the rows and the progress stay as they are. It
// destroys the search object, so the match and progress callbacks must not call it while a step is
// running.
void TKnowledgeSearchDock::Stop() {
  timer_.stop();
  cancel_button_->setEnabled(false);
  // The table object closes with the search.
  search_.reset();
}

void TKnowledgeSearchDock::AddResult(const search::TSearchMatch& match) {
  // The constructor adds the row to the tree, which owns it from then on.
  auto* item = new QTreeWidgetItem(results_);
  item->setText(kCaptionColumn, QString::fromStdString(match.caption));
  item->setText(kFieldColumn, FieldTitle(match.field));
  // These values are what Choose() sends on; their order and meaning follow the ResultChosen
  // signal.
  item->setData(kCaptionColumn, kIdRole, match.id);
  item->setData(kCaptionColumn, kFieldRole, static_cast<int>(match.field));
  item->setData(kCaptionColumn, kOffsetRole, static_cast<qulonglong>(match.offset));
  item->setData(kCaptionColumn, kLengthRole, static_cast<qulonglong>(match.length));
  item->setData(kCaptionColumn, kMatchRole, QString::fromStdString(match.match));
  // A page that failed to read still gets a row with its ID and field, so the user can open the
  // topic from it.
  if (!match.error.empty()) {
    item->setText(kContextColumn,
                  QStringLiteral("This page cannot be read: ") + QString::fromStdString(match.error));
    item->setForeground(kContextColumn, Qt::red);
    return;
  }
  const QString before = QString::fromStdString(match.before);
  const QString found = QString::fromStdString(match.match);
  const QString after = QString::fromStdString(match.after);
  // The plain text stays on the item for the tree and its readers, while the delegate draws the
  // HTML version.
  item->setText(kContextColumn, before + found + after);
  // Each part is escaped by itself, so that a "<" in a topic is shown and not read as a tag.
  // "second ", "target" and " here" become "second <b>target</b> here".
  item->setData(kContextColumn, kHtmlRole,
                before.toHtmlEscaped() + QStringLiteral("<b>") + found.toHtmlEscaped() +
                    QStringLiteral("</b>") + after.toHtmlEscaped());
}

// Sends what was true when the match was found; whether the topic and its text are still there is
// for the receiver to check.
void TKnowledgeSearchDock::Choose(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  emit ResultChosen(item->data(kCaptionColumn, kIdRole).toInt(),
                    item->data(kCaptionColumn, kFieldRole).toInt(),
                    static_cast<int>(item->data(kCaptionColumn, kOffsetRole).toULongLong()),
                    static_cast<int>(item->data(kCaptionColumn, kLengthRole).toULongLong()),
                    item->data(kCaptionColumn, kMatchRole).toString());
}

}  // namespace kestrel::app::find
