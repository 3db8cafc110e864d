// TCaptionStrip: the strip across the top of the main window that carries
// its title on a colour gradient starting from blue.
#pragma once

#include <QWidget>

namespace kestrel::app::chrome {

class TCaptionStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TCaptionStrip(const QString& text, QWidget* parent = nullptr);

  QString Text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace kestrel::app::chrome
