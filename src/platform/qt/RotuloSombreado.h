#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace melkora::platform::qt {

// A one-line label whose text carries a drop shadow: the text drawn once in the shadow colour,
// moved by the offset, then in the widget's text colour on top.
class RotuloSombreado : public QWidget {
public:
    explicit RotuloSombreado(QString texto, QWidget* pai = nullptr);

    const QString& texto() const { return texto_; }
    void definirSombra(QColor cor, QPoint deslocamento);
    QPoint deslocamentoSombra() const { return deslocamento_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    QString texto_;
    QColor corSombra_{0x80, 0x80, 0x80};
    QPoint deslocamento_{2, 2};
};

}  // namespace melkora::platform::qt
