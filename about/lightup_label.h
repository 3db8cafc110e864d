// TLightupLabel: a label whose caption is an address, drawn underlined in
// blue and lit aqua while the mouse pointer is over it; a click with the left
// button raises Clicked.
#pragma once

#include <QColor>
#include <QLabel>

namespace kestrel::about {

class TLightupLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr Qt::GlobalColor kRestColour = Qt::blue;
  static constexpr Qt::GlobalColor kLitColour = Qt::cyan;  // aqua

  explicit TLightupLabel(const QString& caption, QWidget* parent = nullptr);

  // The colour the caption is drawn in now.
  QColor TextColour() const;

 signals:
  void Clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetTextColour(const QColor& colour);

  bool pressed_ = false;
};

}  // namespace kestrel::about
