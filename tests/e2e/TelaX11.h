#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace melkora::teste {

// One window of the X server's tree, as a test sees it from outside.
struct JanelaX {
    unsigned long id = 0;
    unsigned long pai = 0;
    std::string titulo;  // _NET_WM_NAME, else WM_NAME
    std::string instancia;
    std::string classe;
    QRect geometria;                        // in root coordinates
    bool visivel = false;                   // mapped, with every ancestor mapped
    bool sobrepoe = false;                  // override-redirect (menus, pop-ups)
    std::vector<unsigned long> ancestrais;  // parent first, up to (without) the root
    std::vector<std::string> tipos;         // _NET_WM_WINDOW_TYPE atom names

    bool temTipo(const std::string& tipo) const;
};

// A connection to an X server for looking at its windows and its pixels.
class TelaX11 {
public:
    explicit TelaX11(const std::string& display);
    ~TelaX11();
    TelaX11(const TelaX11&) = delete;
    TelaX11& operator=(const TelaX11&) = delete;

    std::vector<JanelaX> janelas() const;  // the whole tree, parents before children
    // The first window that satisfies `condicao` within `limite`.
    std::optional<JanelaX> esperar(const std::function<bool(const JanelaX&)>& condicao,
                                   std::chrono::milliseconds limite) const;
    // True once no window satisfies `condicao`, within `limite`.
    bool esperarSumir(const std::function<bool(const JanelaX&)>& condicao,
                      std::chrono::milliseconds limite) const;

    QImage capturar(const QRect& area) const;  // root-window pixels
    QSize tamanho() const;
    void pintarFundo(const QColor& cor);  // the root window's background, like a desktop

private:
    struct Conexao;
    std::unique_ptr<Conexao> conexao_;
};

}  // namespace melkora::teste
