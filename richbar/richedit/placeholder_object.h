// TPlaceholderObject: draws what a page keeps but cannot show (a metafile, an
// embedded object, a picture that does not decode) as a box of its size with
// a word on what it stands for. The size and the words are properties of the
// object's character format (rich_text_document.h).
#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace kestrel::richbar::richedit {

inline constexpr int kPlaceholderObjectType = QTextFormat::UserObject + 1;

class TPlaceholderObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  using QObject::QObject;

  // Registers one handler with the document's layout, owned by the document.
  static void RegisterWith(QTextDocument& document);

  QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                  const QTextFormat& format) override;
};

}  // namespace kestrel::richbar::richedit
