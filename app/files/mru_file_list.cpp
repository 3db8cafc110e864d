/*
 * Keeps the list of names and derives the menu from it. Each change to items_ ends in Rebuild(),
 * which throws the old separator and submenu away and makes new ones, because the entries carry
 * their index in the list as it was when they were built. Load() and Save() move the same list to
 * and from the settings, with the position in the value's name.
 */
#include "app/files/mru_file_list.h"

#include <QFontMetrics>
#include <QMenu>
#include <QSettings>
#include <algorithm>

#include "app/files/kb_file_name.h"

namespace kestrel::app::files {

TMruFileList::TMruFileList(QMenu& menu, QAction* before, QObject* parent)
    : QObject(parent), menu_(menu), before_(before) {}

void TMruFileList::Add(const QString& file_name) {
  const auto same = [&file_name](const QString& entry) {
    return entry.compare(file_name, Qt::CaseInsensitive) == 0;
  };
  const auto found = std::find_if(items_.begin(), items_.end(), same);
  if (found != items_.end()) {
    // Only the position changes and the stored spelling stays: with "c:/kb/a.dat" in the list,
    // adding "C:/KB/A.DAT" moves the old entry up as it is.
    items_.move(static_cast<int>(found - items_.begin()), 0);
  } else {
    items_.prepend(file_name);
    while (items_.size() > kMaxItems) items_.removeLast();
  }
  Rebuild();
}

void TMruFileList::Clear() {
  items_.clear();
  Rebuild();
}

void TMruFileList::RemoveObsolete() {
  bool removed = false;
  // Going backwards, a removal shifts only entries that were already checked.
  for (qsizetype i = items_.size() - 1; i >= 0; --i) {
    if (!KbFileExists(items_[i])) {
      items_.removeAt(i);
      removed = true;
    }
  }
  if (removed) Rebuild();
}

// Value names are ignored, but their order is kept: the settings list them
// alphabetically, and F2 comes before F10.
void TMruFileList::Load(QSettings& settings) {
  settings.beginGroup(QString::fromUtf8(kSettingsGroup));
  QStringList keys = settings.childKeys();
  // Sorting by length alone is enough, as the stable sort keeps the alphabetical order within a
  // length: F0, F1, F10, F2 becomes F0, F1, F2, F10.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const QString& a, const QString& b) { return a.size() < b.size(); });
  items_.clear();
  for (const QString& key : keys) items_.append(settings.value(key).toString());
  settings.endGroup();
  Rebuild();
}

void TMruFileList::Save(QSettings& settings) const {
  // Values of a longer list saved earlier would otherwise stay: going from five names to three
  // would leave F3 and F4 to be loaded again.
  settings.remove(QString::fromUtf8(kSettingsGroup));
  settings.beginGroup(QString::fromUtf8(kSettingsGroup));
  for (qsizetype i = 0; i < items_.size(); ++i) settings.setValue(QStringLiteral("F%1").arg(i), items_[i]);
  settings.endGroup();
  settings.sync();
}

// The old menu items may be the ones being clicked: they go later.
void TMruFileList::RemoveMenu() {
  if (separator_ != nullptr) {
    menu_.removeAction(separator_);
    separator_->deleteLater();
    separator_ = nullptr;
  }
  if (reopen_ != nullptr) {
    menu_.removeAction(reopen_->menuAction());
    reopen_->deleteLater();
    reopen_ = nullptr;
  }
}

void TMruFileList::Rebuild() {
  RemoveMenu();
  if (items_.isEmpty()) return;
  separator_ = new QAction(this);
  separator_->setSeparator(true);
  menu_.insertAction(before_, separator_);
  reopen_ = new QMenu(QStringLiteral("&Reopen"), &menu_);
  reopen_->setObjectName(QStringLiteral("Reopen"));
  const QFontMetrics metrics(reopen_->font());
  for (qsizetype i = 0; i < items_.size(); ++i) {
    // A path loses its middle first: the folder's start and the file name stay.
    const QString shown = metrics.elidedText(items_[i], Qt::ElideMiddle, kMenuTextWidth);
    QAction* entry = reopen_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    entry->setToolTip(items_[i]);
    connect(entry, &QAction::triggered, this, [this, i] { Clicked(static_cast<int>(i)); });
  }
  reopen_->addSeparator();
  connect(reopen_->addAction(QStringLiteral("&Clear MRU List")), &QAction::triggered, this,
          [this] { Clear(); });
  connect(reopen_->addAction(QStringLiteral("&Remove Obsolete")), &QAction::triggered, this,
          [this] { RemoveObsolete(); });
  menu_.insertMenu(before_, reopen_);
}

void TMruFileList::Clicked(int index) {
  // Replaced entries are deleted later, so one may still hold an index from a longer list.
  if (index >= items_.size()) return;
  const QString file_name = items_.takeAt(index);
  // The menu is brought up to date before the handler runs, so a handler that calls Add() with the
  // same name puts it on top of a consistent list.
  Rebuild();
  if (OnClick) OnClick(file_name);
}

}  // namespace kestrel::app::files
