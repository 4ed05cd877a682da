#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace melkora::platform::qt {

// The department notice window: fixed size, no close box and no system menu; only its OK button
// closes it.
class TfrmMensagem1 : public QDialog {
    Q_OBJECT

public:
    explicit TfrmMensagem1(const QString& mensagem, QWidget* pai = nullptr);

    QLabel& lblMensagem() { return *lblMensagem_; }
    QPushButton& button1() { return *button1_; }

protected:
    // Escape does not close it: the window has no cancel button.
    void keyPressEvent(QKeyEvent* evento) override;

private:
    QLabel* lblMensagem_;
    QPushButton* button1_;
};

}  // namespace melkora::platform::qt
