#pragma once

#include <QWidget>

namespace melkora::platform::qt {

// What the window manager may put on a fixed window's frame besides its title bar.
enum class BotoesMoldura {
    Nenhum,  // no button and no system menu
    Fechar   // only the close box, with the system menu
};

// Asks the window manager (Motif hints, which most X11 window managers read) for a fixed border
// with a title bar and only these buttons: Qt's own flags cannot ask for a frame without any
// button, and they leave the minimise and maximise functions to the manager. Nothing happens
// off X11 (the offscreen platform of the tests).
void PedirMoldura(QWidget& janela, BotoesMoldura botoes);

}  // namespace melkora::platform::qt
