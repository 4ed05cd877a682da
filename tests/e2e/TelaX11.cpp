/*
 * Looks at an X server from outside, as a separate client: it lists windows, waits for them,
 * captures pixels and paints the root background. The methods of TelaX11 share one Xlib
 * connection, opened in the constructor and closed with the object. Both waiting methods take a
 * fresh snapshot from janelas() on each pass, so a JanelaX describes a past moment and its window
 * may already be gone.
 */
#include "TelaX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>
#include <thread>

namespace melkora::teste {

namespace {

// Windows come and go while a test looks; a vanished window is no error worth dying for.
int IgnorarErro(Display*, XErrorEvent*) {
    // Xlib's default handler ends the process on a protocol error. With this one the failed call
    // merely returns zero or null, which the callers test.
    return 0;
}

// Returns empty text when the property is missing, of another type or not made of bytes, so a
// caller can simply try the next property. The length limit counts 32-bit units: 4096 of them are
// 16384 bytes.
std::string Propriedade(Display* d, Window w, Atom propriedade, Atom tipo) {
    Atom tipoReal = None;
    int formato = 0;
    unsigned long quantos = 0;
    unsigned long resto = 0;
    unsigned char* dados = nullptr;
    if (XGetWindowProperty(d, w, propriedade, 0, 4096, False, tipo, &tipoReal, &formato, &quantos,
                           &resto, &dados) != Success ||
        dados == nullptr) {
        return {};
    }
    std::string texto;
    if (formato == 8) {
        texto.assign(reinterpret_cast<const char*>(dados), quantos);
    }
    // Xlib allocated the buffer, so it is freed even when its format was not wanted.
    XFree(dados);
    return texto;
}

std::vector<std::string> Atomos(Display* d, Window w, Atom propriedade) {
    Atom tipoReal = None;
    int formato = 0;
    unsigned long quantos = 0;
    unsigned long resto = 0;
    unsigned char* dados = nullptr;
    std::vector<std::string> nomes;
    if (XGetWindowProperty(d, w, propriedade, 0, 64, False, XA_ATOM, &tipoReal, &formato, &quantos,
                           &resto, &dados) != Success ||
        dados == nullptr) {
        return nomes;
    }
    if (formato == 32) {
        // Xlib hands out format 32 items as C longs, even where a long has 64 bits. Atom is an
        // unsigned long, so the cast steps correctly through the array.
        const auto* atomos = reinterpret_cast<const Atom*>(dados);
        for (unsigned long i = 0; i < quantos; ++i) {
            if (char* nome = XGetAtomName(d, atomos[i])) {
                nomes.emplace_back(nome);
                XFree(nome);
            }
        }
    }
    XFree(dados);
    return nomes;
}

}  // namespace

bool JanelaX::temTipo(const std::string& tipo) const {
    for (const auto& t : tipos) {
        if (t == tipo) {
            return true;
        }
    }
    return false;
}

// Defined here so that the header needs no Xlib. The null check matters when the constructor
// throws after a failed open: conexao_ is destroyed then too.
struct TelaX11::Conexao {
    Display* display = nullptr;
    ~Conexao() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

TelaX11::TelaX11(const std::string& display) : conexao_(std::make_unique<Conexao>()) {
    conexao_->display = XOpenDisplay(display.c_str());
    if (conexao_->display == nullptr) {
        throw std::runtime_error("não foi possível abrir o display " + display);
    }
    // The handler belongs to the whole process, not to this connection.
    XSetErrorHandler(IgnorarErro);
}

// Must stay in this file, because unique_ptr can only delete Conexao where its definition is
// known.
TelaX11::~TelaX11() = default;

// Walks the tree depth first with its own stack. The root itself is not listed.
std::vector<JanelaX> TelaX11::janelas() const {
    Display* d = conexao_->display;
    XSync(d, False);
    const Atom nomeNet = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom tipoJanela = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Window raiz = DefaultRootWindow(d);

    std::vector<JanelaX> resultado;
    // (window, ancestors, ancestors all mapped)
    struct Pendente {
        Window janela;
        std::vector<unsigned long> ancestrais;
        bool caminhoVisivel;
    };
    std::vector<Pendente> pilha;
    // Queues the children of w. The list passed in holds the ancestors of w, and w is put in front
    // of it: for root, A, B, the children of B get {B, A}.
    auto filhos = [&](Window w, std::vector<unsigned long> ancestrais, bool visivel) {
        Window r = 0;
        Window p = 0;
        Window* lista = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &r, &p, &lista, &n) == 0) {
            return;
        }
        // The root is left out, so a top-level window has an empty ancestor list. AreaWine
        // recognises top-level windows by that.
        if (w != raiz) {
            ancestrais.insert(ancestrais.begin(), w);
        }
        // Reversed so that the stack hands them out bottom to top.
        for (unsigned int i = n; i > 0; --i) {
            pilha.push_back({lista[i - 1], ancestrais, visivel});
        }
        if (lista != nullptr) {
            XFree(lista);
        }
    };
    filhos(raiz, {}, true);
    while (!pilha.empty()) {
        Pendente atual = std::move(pilha.back());
        pilha.pop_back();
        XWindowAttributes atributos;
        // The window vanished after it was queued; it is skipped together with whatever was below
        // it.
        if (XGetWindowAttributes(d, atual.janela, &atributos) == 0) {
            continue;
        }
        JanelaX j;
        j.id = atual.janela;
        j.pai = atual.ancestrais.empty() ? raiz : atual.ancestrais.front();
        j.ancestrais = atual.ancestrais;
        j.sobrepoe = atributos.override_redirect != 0;
        // The inherited flag is the visibility recorded for the parent, so a visible window is
        // never listed under an invisible one, even if the parent was mapped during the walk.
        j.visivel = atual.caminhoVisivel && atributos.map_state == IsViewable;
        int x = 0;
        int y = 0;
        Window filho = 0;
        // The attributes give a position relative to the parent; translating the window's own
        // corner (0, 0) gives it relative to the root.
        XTranslateCoordinates(d, atual.janela, raiz, 0, 0, &x, &y, &filho);
        j.geometria = QRect(x, y, atributos.width, atributos.height);
        j.titulo = Propriedade(d, atual.janela, nomeNet, utf8);
        if (j.titulo.empty()) {
            j.titulo = Propriedade(d, atual.janela, XA_WM_NAME, XA_STRING);
        }
        j.tipos = Atomos(d, atual.janela, tipoJanela);
        XClassHint dica{nullptr, nullptr};
        if (XGetClassHint(d, atual.janela, &dica) != 0) {
            j.instancia = dica.res_name != nullptr ? dica.res_name : "";
            j.classe = dica.res_class != nullptr ? dica.res_class : "";
            if (dica.res_name != nullptr) {
                XFree(dica.res_name);
            }
            if (dica.res_class != nullptr) {
                XFree(dica.res_class);
            }
        }
        const bool visivel = j.visivel;
        auto ancestrais = atual.ancestrais;
        resultado.push_back(std::move(j));
        filhos(atual.janela, std::move(ancestrais), visivel);
    }
    return resultado;
}

// Looks every 50 ms and checks the deadline only after a look, so a limit of zero still means one
// full look. Returns a copy, since the snapshot ends with the pass.
std::optional<JanelaX> TelaX11::esperar(const std::function<bool(const JanelaX&)>& condicao,
                                        std::chrono::milliseconds limite) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        for (const auto& j : janelas()) {
            if (condicao(j)) {
                return j;
            }
        }
        if (std::chrono::steady_clock::now() >= fim) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Succeeds on the first snapshot without a match, which includes the case where no such window
// ever appeared.
bool TelaX11::esperarSumir(const std::function<bool(const JanelaX&)>& condicao,
                           std::chrono::milliseconds limite) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        bool alguma = false;
        for (const auto& j : janelas()) {
            alguma = alguma || condicao(j);
        }
        if (!alguma) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= fim) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

QSize TelaX11::tamanho() const {
    Display* d = conexao_->display;
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

QImage TelaX11::capturar(const QRect& area) const {
    Display* d = conexao_->display;
    XSync(d, False);
    // XGetImage fails for a rectangle that leaves the screen. On a 1024x768 screen, a 50x50 area
    // at (1000, 0) is cut to 24x50, so the result can be smaller than what was asked for.
    const QRect dentro = area.intersected(QRect(QPoint(0, 0), tamanho()));
    XImage* imagem = XGetImage(d, DefaultRootWindow(d), dentro.x(), dentro.y(),
                               static_cast<unsigned>(dentro.width()),
                               static_cast<unsigned>(dentro.height()), AllPlanes, ZPixmap);
    if (imagem == nullptr) {
        throw std::runtime_error("XGetImage falhou");
    }
    QImage resultado(dentro.size(), QImage::Format_RGB32);
    for (int y = 0; y < dentro.height(); ++y) {
        for (int x = 0; x < dentro.width(); ++x) {
            const unsigned long p = XGetPixel(imagem, x, y);
            // The shifts fit a pixel with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
            // 7: 0x3a6e8f gives 0x3a, 0x6e and 0x8f.
            resultado.setPixel(x, y,
                               qRgb(static_cast<int>((p & imagem->red_mask) >> 16),
                                    static_cast<int>((p & imagem->green_mask) >> 8),
                                    static_cast<int>(p & imagem->blue_mask)));
        }
    }
    // Frees the pixel data as well, so it has to follow the loop.
    XDestroyImage(imagem);
    return resultado;
}

void TelaX11::pintarFundo(const QColor& cor) {
    Display* d = conexao_->display;
    const Window raiz = DefaultRootWindow(d);
    XSetWindowBackground(d, raiz,
                         (static_cast<unsigned long>(cor.red()) << 16) |
                             (static_cast<unsigned long>(cor.green()) << 8) |
                             static_cast<unsigned long>(cor.blue()));
    // A new background shows only where the window is painted again; clearing the root does that
    // at once.
    XClearWindow(d, raiz);
    XSync(d, False);
}

}  // namespace melkora::teste
