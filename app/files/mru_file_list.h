// TMruFileList: the recently used knowledge bases, most recent first, and
// the "&Reopen" submenu that reaches them from the "&File" menu.
//
// Adding a name already in the list (compared without regard to case) moves
// it to the top; a new name goes on top and the list is cut to kMaxItems.
// Loading takes every stored entry, also more than kMaxItems; the next
// addition cuts them. After every change the menu is rebuilt: a separator
// and the submenu, inserted before `before`, or nothing when the list is
// empty.
//
// Stored form, in the settings group "MRU Items":
//   F0   the most recent file name
//   F1   the next one, and so on; the group is written anew each time
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QSettings;

namespace kestrel::app::files {

class TMruFileList : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxItems = 5;
  // The widest an entry's file name is shown in the menu, in pixels.
  static constexpr int kMenuTextWidth = 200;
  static constexpr const char* kSettingsGroup = "MRU Items";

  // The submenu goes into `menu` before its action `before`.
  TMruFileList(QMenu& menu, QAction* before, QObject* parent = nullptr);

  const QStringList& Items() const { return items_; }
  void Add(const QString& file_name);
  // Empties the list and takes the submenu away.
  void Clear();
  // Drops, from the last entry to the first, those whose file is gone (a
  // file under another letter case counts as there).
  void RemoveObsolete();

  void Load(QSettings& settings);
  void Save(QSettings& settings) const;

  // The "&Reopen" submenu; nullptr while the list is empty.
  QMenu* ReopenMenu() const { return reopen_; }

  // Called with an entry's file name after it was clicked; the entry has
  // been taken out of the list by then.
  std::function<void(const QString& file_name)> OnClick;

 private:
  void Rebuild();
  void RemoveMenu();
  void Clicked(int index);

  QMenu& menu_;
  QAction* before_;
  QStringList items_;
  QAction* separator_ = nullptr;
  QMenu* reopen_ = nullptr;
};

}  // namespace kestrel::app::files
