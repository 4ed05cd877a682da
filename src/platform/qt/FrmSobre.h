#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace melkora::platform::qt {

class RotuloSombreado;

// The About window: picture, shadowed title, version line, message and "&Minimizar". Closing
// hides it; the owner keeps it until the program ends.
class TfrmSobre : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSobre(QString textoVersao, QWidget* pai = nullptr);

    const QLabel& lblVersao() const { return *lblVersao_; }
    const QLabel& lblMensagem() const { return *lblMensagem_; }
    const QPushButton& btnFechar() const { return *btnFechar_; }
    const RotuloSombreado& RxLabel1() const { return *rxLabel1_; }

protected:
    void showEvent(QShowEvent* evento) override;

private:
    void FormShow();
    void btnFecharClick();

    QString textoVersao_;
    QFrame* bevel4_;
    QLabel* image1_;
    RotuloSombreado* rxLabel1_;
    QLabel* lblVersao_;
    QLabel* lblMensagem_;
    QPushButton* btnFechar_;
};

}  // namespace melkora::platform::qt
