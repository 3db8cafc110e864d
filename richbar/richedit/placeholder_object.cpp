/*
 * Draws a grey dashed box with a centred description where the text holds an object of
 * kPlaceholderObjectType. RegisterWith attaches one handler to a document's layout; the layout
 * then asks it for the size and the drawing, and both read their values from the object's format.
 */
#include "richbar/richedit/placeholder_object.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>

#include "richbar/richedit/rich_text_document.h"

namespace kestrel::richbar::richedit {

void TPlaceholderObject::RegisterWith(QTextDocument& document) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // A second call for the same document finds the first handler and adds none.
  if (layout->handlerForObject(kPlaceholderObjectType) != nullptr) return;
  layout->registerHandler(kPlaceholderObjectType, new TPlaceholderObject(&document));
}

QSizeF TPlaceholderObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  return QSizeF(format.intProperty(kObjectWidthTwips) / kTwipsPerPixel,
                format.intProperty(kObjectHeightTwips) / kTwipsPerPixel);
}

void TPlaceholderObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                    const QTextFormat& format) {
  if (rect.width() < 1 || rect.height() < 1) return;
  painter->save();
  painter->setPen(QPen(QColor(128, 128, 128), 1, Qt::DashLine));
  painter->setBrush(QColor(240, 240, 240));
  // The half-pixel inset keeps the one-pixel border inside rect.
  painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
  painter->setPen(QColor(80, 80, 80));
  QFont font = painter->font();
  font.setPointSizeF(7.5);
  painter->setFont(font);
  painter->setClipRect(rect);
  painter->drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap,
                    format.stringProperty(kObjectDescription));
  painter->restore();
}

}  // namespace kestrel::richbar::richedit
