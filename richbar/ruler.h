// TRuler: the strip between a formatting bar and its editor with three
// draggable indent handles. Positions are pixels from the ruler's left edge:
//
//   IndentFirst  the first-line handle, a triangle hanging from the top edge
//   IndentLeft   the left handle, a triangle standing on the bottom edge; the
//                box beneath it drags the first-line and left handles together
//   IndentRight  the right handle, a triangle standing on the bottom edge
//
// Limits kept at all times (a setter or a drag that would break one is ignored):
//   1. every handle lies in 0 .. width - 5 (the width is checked only once the
//      ruler has been given a size, so a ruler can be set up before layout);
//   2. the right handle stays more than kMinIndentDistance pixels to the right
//      of both other handles.
// While dragged, a handle snaps to multiples of kSnap pixels. OnIndentChange is
// raised once, when a handle that was moved is let go.
#pragma once

#include <QWidget>

namespace kestrel::richbar {

class TRuler : public QWidget {
  Q_OBJECT
 public:
  // Which handle a drag moved.
  enum class TIndentKind { kFirst = 0, kLeft = 1, kRight = 2, kBoth = 3 };
  Q_ENUM(TIndentKind)

  static constexpr int kSnap = 10;
  static constexpr int kMinIndentDistance = 50;
  static constexpr int kHeight = 26;

  explicit TRuler(QWidget* parent = nullptr);

  int IndentFirst() const { return indent_first_; }
  int IndentLeft() const { return indent_left_; }
  int IndentRight() const { return indent_right_; }
  int MarginLeft() const { return margin_left_; }
  int MarginRight() const { return margin_right_; }
  int ClientWidth() const { return contentsRect().width(); }

  void SetIndentFirst(int position);
  void SetIndentLeft(int position);
  void SetIndentRight(int position);
  // All three at once when together they keep the limits, otherwise one by
  // one in the order first, left, right, each only where it keeps them.
  void SetIndents(int first, int left, int right);
  // Negative margins are ignored.
  void SetMarginLeft(int pixels);
  void SetMarginRight(int pixels);

  QSize sizeHint() const override;

 signals:
  void OnIndentChange(kestrel::richbar::TRuler* sender, kestrel::richbar::TRuler::TIndentKind kind);
  // The client width changed, so right-hand positions computed from it are stale.
  void ClientWidthChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool Allowed(int first, int left, int right) const;
  bool Place(int first, int left, int right);
  // The handle under a point, if any.
  bool HandleAt(const QPoint& point, TIndentKind& kind) const;
  int Position(TIndentKind kind) const;

  int indent_first_ = 2;
  int indent_left_ = 2;
  int indent_right_ = 659;
  int margin_left_ = 20;
  int margin_right_ = 10;

  // The drag in progress: the handle, the distance from the pointer to the
  // handle when it was grabbed, and whether the handle has moved since.
  bool dragging_ = false;
  TIndentKind drag_kind_ = TIndentKind::kFirst;
  int grab_offset_ = 0;
  bool moved_ = false;
};

}  // namespace kestrel::richbar
