#include "platform/qt/MolduraX11.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace melkora::platform::qt {

namespace {

// The Motif window-manager hints, as window managers read them.
constexpr std::uint32_t kDicaFuncoes = 1U << 0;
constexpr std::uint32_t kDicaDecoracoes = 1U << 1;
constexpr std::uint32_t kFuncaoMover = 1U << 2;
constexpr std::uint32_t kFuncaoFechar = 1U << 5;
constexpr std::uint32_t kDecoracaoBorda = 1U << 1;
constexpr std::uint32_t kDecoracaoTitulo = 1U << 3;
constexpr std::uint32_t kDecoracaoMenu = 1U << 4;

struct Liberar {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

void PedirMoldura(QWidget& janela, BotoesMoldura botoes) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* conexao = x11->connection();
    static constexpr char kNome[] = "_MOTIF_WM_HINTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, Liberar> atomo(xcb_intern_atom_reply(
        conexao, xcb_intern_atom(conexao, 0, sizeof kNome - 1, kNome), nullptr));
    if (!atomo) {
        return;
    }
    const bool fechar = botoes == BotoesMoldura::Fechar;
    // No resize function: the border is fixed.
    const std::array<std::uint32_t, 5> dicas = {
        kDicaFuncoes | kDicaDecoracoes, kFuncaoMover | (fechar ? kFuncaoFechar : 0),
        kDecoracaoBorda | kDecoracaoTitulo | (fechar ? kDecoracaoMenu : 0), 0, 0};
    // The window is made now, so that the hints are there before it is first mapped.
    const auto janelaX = static_cast<xcb_window_t>(janela.winId());
    xcb_change_property(conexao, XCB_PROP_MODE_REPLACE, janelaX, atomo->atom, atomo->atom, 32,
                        dicas.size(), dicas.data());
    xcb_flush(conexao);
}

}  // namespace melkora::platform::qt
