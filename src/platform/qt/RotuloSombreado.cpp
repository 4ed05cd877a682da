/*
 * Sizes and paints a one-line text with its shadow. The size hint and the painting both work from
 * the same font and offset, so a change of offset must renew both.
 */
#include "platform/qt/RotuloSombreado.h"

#include <QFontMetrics>
#include <QPainter>
#include <utility>

namespace melkora::platform::qt {

RotuloSombreado::RotuloSombreado(QString texto, QWidget* pai)
    : QWidget(pai), texto_(std::move(texto)) {}

// The offset is part of sizeHint, so the layout must ask again as well as repaint.
void RotuloSombreado::definirSombra(QColor cor, QPoint deslocamento) {
    corSombra_ = cor;
    deslocamento_ = deslocamento;
    updateGeometry();
    update();
}

QSize RotuloSombreado::sizeHint() const {
    const QFontMetrics medidas(font());
    // The advance leaves out an italic's overhang on the right; the bounding box has it.
    const int largura =
        std::max(medidas.horizontalAdvance(texto_), medidas.boundingRect(texto_).right() + 1);
    return {largura + std::abs(deslocamento_.x()) + 1,
            medidas.height() + std::abs(deslocamento_.y())};
}

void RotuloSombreado::paintEvent(QPaintEvent*) {
    QPainter pintor(this);
    pintor.setFont(font());
    const int linhaBase = QFontMetrics(font()).ascent();
    // Negative offsets push the text in so the shadow starts at the edge: (-2, 3) puts the text at
    // (2, 0) and the shadow at (0, 3).
    const QPoint origem(std::max(0, -deslocamento_.x()), std::max(0, -deslocamento_.y()));
    pintor.setPen(corSombra_);
    pintor.drawText(origem + deslocamento_ + QPoint(0, linhaBase), texto_);
    pintor.setPen(palette().color(foregroundRole()));
    pintor.drawText(origem + QPoint(0, linhaBase), texto_);
}

}  // namespace melkora::platform::qt
