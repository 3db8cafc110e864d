#include "app/tree/topic_node.h"

#include <QIcon>

#include "app/tree/topic_tree.h"

namespace kestrel::app::tree {

QString TTopicNode::Caption() const {
  const std::string_view caption = caption_.View();
  return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

QVariant TTopicNode::data(int column, int role) const {
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) return Caption();
  if (column == 0 && role == Qt::DecorationRole) {
    // An icon set on the node itself wins over its picture's; without
    // values of its own the node has none.
    if (columnCount() != 0) {
      if (QVariant set = QTreeWidgetItem::data(column, role); set.isValid()) return set;
    }
    const auto* tree = qobject_cast<const TTopicTree*>(treeWidget());
    const QIcon icon = tree != nullptr ? tree->PictureIcon(ShownPicture()) : QIcon();
    return icon.isNull() ? QVariant() : QVariant(icon);
  }
  return QTreeWidgetItem::data(column, role);
}

void TTopicNode::setData(int column, int role, const QVariant& value) {
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
    SetCaption(value.toString().toStdString());
  } else {
    QTreeWidgetItem::setData(column, role, value);
  }
}

void TTopicNode::ReleaseColumnRoom() {
  // Values set on the node itself stay.
  if (columnCount() != 0) return;
  // Assigning an item copies its (no) values and its flags: only the room goes.
  QTreeWidgetItem bare(kType);
  bare.setFlags(flags());
  bare.setChildIndicatorPolicy(childIndicatorPolicy());
  QTreeWidgetItem::operator=(bare);
}

void TTopicNode::SetCaption(std::string_view caption) {
  if (caption == caption_.View()) return;
  caption_.Assign(caption);
  Changed({Qt::DisplayRole, Qt::EditRole});
}

void TTopicNode::SetPicture(std::optional<int32_t> picture, bool selected) {
  const std::optional<int32_t> shown = ShownPicture();
  has_picture_ = picture.has_value();
  picture_ = picture.value_or(0);
  shows_selected_ = selected;
  if (ShownPicture() != shown) Changed({Qt::DecorationRole});
}

void TTopicNode::Changed(const QList<int>& roles) {
  if (auto* tree = qobject_cast<TTopicTree*>(treeWidget())) {
    tree->ReportNodeChange(*this, roles);
  } else {
    emitDataChanged();
  }
}

}  // namespace kestrel::app::tree
