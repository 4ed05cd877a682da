#pragma once

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "platform/Ui.h"

namespace melkora::platform::qt {

// The progress window: caption, title line, gauge and footer line on a fixed 330 x 96 client
// area. A top-level window of its own, destroyed when it closes; closing it never ends the
// program.
class TfrmProgressoGeral : public QWidget {
public:
    TfrmProgressoGeral();

    // Shows it non-modal, centred on the screen, in front.
    void mostrar();
    bool fechada() const { return fechada_; }

    // Each repaints its control at once, without running window messages.
    void definirTitulo(const QString& titulo);
    void definirRodape(const QString& rodape);
    void exibirMedidor(const Ui::MedidorProgresso& medidor);
    const Ui::MedidorProgresso& medidor() const { return medidor_; }

    QLabel* lblTitulo;
    QProgressBar* ggProgresso;
    QLabel* lblRodape;

protected:
    // FormClose: the window is released once its close processing has finished.
    void closeEvent(QCloseEvent* evento) override;

private:
    Ui::MedidorProgresso medidor_;
    bool fechada_ = false;
};

}  // namespace melkora::platform::qt
