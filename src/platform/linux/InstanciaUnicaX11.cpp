/*
 * Detects another running instance by means of an X11 window that serves as a mark. The search
 * walks the window tree under each screen's root and tests class first, then title; marking
 * creates a window with those same values, so both sides depend on the constants below. Search and
 * mark share one display connection opened by the object, and the mark lasts until the destructor
 * runs or that connection ends. Without an X server the search reports false and marking does
 * nothing.
 */
#include "platform/InstanciaUnica.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace melkora::platform {

namespace {

constexpr std::string_view kClasse = "TApplication";
constexpr std::string_view kNomeRecurso = "melkoraAssistente";
constexpr std::string_view kTitulo = "melkora Assistente";

struct FechaDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, FechaDisplay>;

struct LiberaX {
    void operator()(void* dado) const { XFree(dado); }
};
template <typename T>
using XPtr = std::unique_ptr<T, LiberaX>;

// Folds only a to z, so 'a' (97) becomes 'A' (65); bytes of multi-byte characters must match
// exactly, and the locale plays no part.
bool iguaisIgnorandoCaixaAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    auto maiuscula = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (maiuscula(a[i]) != maiuscula(b[i])) {
            return false;
        }
    }
    return true;
}

// Windows may vanish while the tree is walked; the errors that follow (BadWindow above all)
// only mean "no such window" and must not reach Xlib's default handler, which ends the process.
int ignorarErro(Display*, XErrorEvent*) {
    return 0;
}

// Xlib keeps one error handler for the whole process, so the previous one is saved here and put
// back when the scope ends.
class ManipuladorErrosTemporario {
public:
    explicit ManipuladorErrosTemporario(Display* display)
        : display_(display), anterior_(XSetErrorHandler(ignorarErro)) {}
    ~ManipuladorErrosTemporario() {
        XSync(display_, False);  // errors still in flight are delivered to ours
        XSetErrorHandler(anterior_);
    }
    ManipuladorErrosTemporario(const ManipuladorErrosTemporario&) = delete;
    ManipuladorErrosTemporario& operator=(const ManipuladorErrosTemporario&) = delete;

private:
    Display* display_;
    XErrorHandler anterior_;
};

// The bytes of an 8-bit text property; empty when absent or unreadable.
std::string lerPropriedadeTexto(Display* display, Window janela, Atom propriedade) {
    Atom tipo = None;
    int formato = 0;
    unsigned long quantidade = 0;
    unsigned long restante = 0;
    unsigned char* dados = nullptr;
    // The length 1024 counts 32-bit units, so at most 4096 bytes come back and a longer text is
    // cut. AnyPropertyType accepts STRING and UTF8_STRING alike.
    int resultado =
        XGetWindowProperty(display, janela, propriedade, 0, 1024, False, AnyPropertyType, &tipo,
                           &formato, &quantidade, &restante, &dados);
    // Takes ownership before the checks, so that Xlib's buffer is freed on the early return too.
    XPtr<unsigned char> guarda(dados);
    if (resultado != Success || dados == nullptr || formato != 8) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(dados), quantidade);
}

bool classeConfere(Display* display, Window janela) {
    XClassHint dica{};
    if (XGetClassHint(display, janela, &dica) == 0) {
        return false;
    }
    // Xlib allocates both strings, so the name needs an owner as well, though only the class is
    // compared.
    XPtr<char> nome(dica.res_name);
    XPtr<char> classe(dica.res_class);
    return classe != nullptr && std::string_view(classe.get()) == kClasse;
}

class InstanciaUnicaX11 : public InstanciaUnica {
public:
    InstanciaUnicaX11() : display_(XOpenDisplay(nullptr)) {
        if (display_) {
            wmName_ = XInternAtom(display_.get(), "WM_NAME", False);
            netWmName_ = XInternAtom(display_.get(), "_NET_WM_NAME", False);
            utf8String_ = XInternAtom(display_.get(), "UTF8_STRING", False);
        }
    }

    ~InstanciaUnicaX11() override {
        // The body runs before display_ is destroyed as a member, so the connection is still open
        // for these calls.
        if (display_ && marca_ != None) {
            XDestroyWindow(display_.get(), marca_);
            XSync(display_.get(), False);
        }
    }

    bool outraEmExecucao() override {
        if (!display_) {
            return false;
        }
        // Must cover the whole walk: a window can vanish between being listed and being queried,
        // on any screen.
        ManipuladorErrosTemporario manipulador(display_.get());
        for (int tela = 0; tela < ScreenCount(display_.get()); ++tela) {
            if (procurarAbaixoDe(RootWindow(display_.get(), tela))) {
                return true;
            }
        }
        return false;
    }

    void marcar() override {
        // A repeated call keeps the first window, so an object never owns more than one mark.
        if (!display_ || marca_ != None) {
            return;
        }
        Display* d = display_.get();
        XSetWindowAttributes atributos{};
        // Tells window managers to leave the window alone.
        atributos.override_redirect = True;
        // Never mapped: the window exists only to be found.
        marca_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly,
                               CopyFromParent, CWOverrideRedirect, &atributos);

        // XClassHint takes pointers to non-const char, hence these local copies, which must live
        // until XSetClassHint returns.
        std::string nomeRecurso(kNomeRecurso);
        std::string classe(kClasse);
        XClassHint dica{nomeRecurso.data(), classe.data()};
        XSetClassHint(d, marca_, &dica);

        std::string titulo(kTitulo);
        // Sets WM_NAME; the next call stores the same title in _NET_WM_NAME as UTF-8. A match on
        // either is enough for ehMarca.
        XStoreName(d, marca_, titulo.c_str());
        XChangeProperty(d, marca_, netWmName_, utf8String_, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(titulo.data()),
                        static_cast<int>(titulo.size()));
        // A round trip, not just a flush: when marcar() returns, the server has the mark and a
        // search by another client finds it.
        XSync(d, False);
    }

private:
    bool procurarAbaixoDe(Window raiz) {
        // An explicit stack replaces recursion. With children A and B listed in that order, B and
        // everything below it are visited before A.
        std::vector<Window> pendentes{raiz};
        while (!pendentes.empty()) {
            Window janela = pendentes.back();
            pendentes.pop_back();
            // Skipping marca_ keeps an instance that has already marked itself from finding its
            // own window; the root is only a starting point.
            if (janela != marca_ && janela != raiz && ehMarca(janela)) {
                return true;
            }
            Window raizRetornada = None;
            Window pai = None;
            Window* filhos = nullptr;
            unsigned int quantidade = 0;
            if (XQueryTree(display_.get(), janela, &raizRetornada, &pai, &filhos, &quantidade) ==
                0) {
                continue;  // vanished meanwhile
            }
            XPtr<Window> guarda(filhos);
            // A window without children gives a null list and a count of 0, hence an empty range.
            pendentes.insert(pendentes.end(), filhos, filhos + quantidade);
        }
        return false;
    }

    bool ehMarca(Window janela) {
        // The class test comes first because it rules out other programs' windows before their
        // titles are requested from the server.
        if (!classeConfere(display_.get(), janela)) {
            return false;
        }
        return iguaisIgnorandoCaixaAscii(lerPropriedadeTexto(display_.get(), janela, wmName_),
                                         kTitulo) ||
               iguaisIgnorandoCaixaAscii(lerPropriedadeTexto(display_.get(), janela, netWmName_),
                                         kTitulo);
    }

    DisplayPtr display_;
    Window marca_ = None;
    Atom wmName_ = None;
    Atom netWmName_ = None;
    Atom utf8String_ = None;
};

}  // namespace

std::unique_ptr<InstanciaUnica> criarInstanciaUnicaX11() {
    return std::make_unique<InstanciaUnicaX11>();
}

}  // namespace melkora::platform
