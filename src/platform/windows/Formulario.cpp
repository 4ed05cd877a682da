/*
 * Creates the program's Win32 windows and runs them modally. The window procedure ties each window
 * to its object at WM_NCCREATE, handles font, DPI and destruction messages itself and passes the
 * rest to the virtual tratar. Controls and fonts are recorded as they are made, so that a DPI
 * change can lay everything out again from the 96 DPI measures. The handle becomes null at
 * WM_NCDESTROY, which the other methods take as the sign that the window is gone.
 */
#include "platform/windows/Formulario.h"

#include <stdexcept>

#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {

namespace {

bool mesmaFonte(const DescricaoFonte& a, const DescricaoFonte& b) {
    // Faces are compared by their characters, since equal names may lie at different addresses.
    return std::wstring_view(a.face) == b.face && a.pixels == b.pixels && a.italico == b.italico;
}

// The point (0, 0) belongs to the primary monitor; rcWork leaves out the taskbar.
RECT areaTrabalhoPrincipal() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

void registrarClasse(const wchar_t* nome, WNDPROC procedimento) {
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = procedimento;
    classe.hInstance = ::GetModuleHandleW(nullptr);
    classe.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush as its index plus one.
    classe.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    classe.hIcon = ::LoadIconW(classe.hInstance, MAKEINTRESOURCEW(1));
    classe.lpszClassName = nome;
    // A second window of the same class finds it registered already, which is no failure.
    if (!::RegisterClassExW(&classe) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("Não foi possível registrar a janela " + utf8(nome));
    }
}

}  // namespace

// MulDiv rounds to the nearest integer: 11 at 144 DPI is 16.5 and gives 17.
int escalar(int valor, UINT dpi) {
    return ::MulDiv(valor, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

std::wstring textoJanela(const std::string& utf8) {
    const std::wstring largo = windows::largo(utf8);
    std::wstring texto;
    texto.reserve(largo.size() + 8);
    for (std::size_t i = 0; i < largo.size(); ++i) {
        if (largo[i] == L'\r' || largo[i] == L'\n') {
            texto += L"\r\n";
            // CR LF counts as one break, so its LF is skipped; otherwise it would come out as two.
            if (largo[i] == L'\r' && i + 1 < largo.size() && largo[i + 1] == L'\n') {
                ++i;
            }
        } else {
            texto += largo[i];
        }
    }
    return texto;
}

Formulario::Formulario(const Modelo& modelo) : modelo_(modelo) {
    registrarClasse(modelo_.classe, procedimento);
    // Created on the primary monitor, so that its DPI is the one the first layout uses.
    const RECT area = areaTrabalhoPrincipal();
    // Created with no size, because the size depends on the DPI, known only once the window
    // exists. `this` travels to procedimento with WM_NCCREATE. Messages handled during this
    // constructor reach the base class's virtual methods, as the derived part does not exist yet.
    janela_ = ::CreateWindowExW(modelo_.estiloEstendido, modelo_.classe,
                                largo(modelo_.titulo).c_str(), modelo_.estilo, area.left, area.top,
                                0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (janela_ == nullptr) {
        throw std::runtime_error("Não foi possível criar a janela " + modelo_.titulo);
    }
    dpi_ = ::GetDpiForWindow(janela_);
    if (dpi_ == 0) {
        dpi_ = USER_DEFAULT_SCREEN_DPI;
    }
    const SIZE tamanho = tamanhoJanela(dpi_);
    int x = area.left;
    int y = area.top;
    if (modelo_.posicao == Posicao::CentroDaTela) {
        // Centres in the work area: 1920 wide with a window of 800 gives an offset of 560.
        x = area.left + (area.right - area.left - tamanho.cx) / 2;
        y = area.top + (area.bottom - area.top - tamanho.cy) / 2;
    }
    ::SetWindowPos(janela_, nullptr, x, y, tamanho.cx, tamanho.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(janela_, WM_SETFONT, reinterpret_cast<WPARAM>(fonte(modelo_.fonte)), FALSE);
}

Formulario::~Formulario() {
    // The derived part is gone by now, so a window destroyed from here runs the base aoDestruir. A
    // derived class that needs its own must call destruir in its own destructor.
    destruir();
}

// DestroyWindow delivers WM_NCDESTROY before it returns, and that sets janela_ to null, so a
// second call does nothing.
void Formulario::destruir() {
    if (janela_ != nullptr) {
        ::DestroyWindow(janela_);
    }
}

HWND Formulario::controle(int id) const {
    return janela_ == nullptr ? nullptr : ::GetDlgItem(janela_, id);
}

// Unless the model gives the outer size, the frame is added for this DPI, as its thickness changes
// with the scale too.
SIZE Formulario::tamanhoJanela(UINT dpi) const {
    RECT retangulo{0, 0, escalar(modelo_.largura, dpi), escalar(modelo_.altura, dpi)};
    if (!modelo_.tamanhoExterno) {
        ::AdjustWindowRectExForDpi(&retangulo, modelo_.estilo, FALSE, modelo_.estiloEstendido, dpi);
    }
    return SIZE{retangulo.right - retangulo.left, retangulo.bottom - retangulo.top};
}

// Returns a font already made for the same description, or makes one at the current DPI. The
// handle belongs to fontes_ and lasts until the next DPI change, so callers must neither delete
// nor store it.
HFONT Formulario::fonte(const DescricaoFonte& descricao) {
    for (const auto& criada : fontes_) {
        if (mesmaFonte(criada.descricao, descricao)) {
            return criada.fonte.get();
        }
    }
    // A negative height asks for the character height without internal leading: 11 pixels at 120
    // DPI give -14.
    FonteGdi nova(::CreateFontW(-escalar(descricao.pixels, dpi_), 0, 0, 0, FW_NORMAL,
                                descricao.italico, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, descricao.face));
    if (!nova) {
        throw std::runtime_error("Não foi possível criar a fonte " + utf8(descricao.face));
    }
    // Taken before the move, which leaves nova empty.
    HFONT alca = nova.get();
    fontes_.push_back({descricao, std::move(nova)});
    return alca;
}

HWND Formulario::criarControle(const wchar_t* classe, const std::wstring& texto, DWORD estilo,
                               int id, Retangulo area, const DescricaoFonte* fonte) {
    const DescricaoFonte descricao = fonte != nullptr ? *fonte : modelo_.fonte;
    // For a child window the menu parameter carries the control id, by which controle finds it
    // later.
    HWND filho = ::CreateWindowExW(
        0, classe, texto.c_str(), WS_CHILD | WS_VISIBLE | estilo, escalar(area.x, dpi_),
        escalar(area.y, dpi_), escalar(area.largura, dpi_), escalar(area.altura, dpi_), janela_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (filho == nullptr) {
        throw std::runtime_error("Não foi possível criar um controle da janela " + modelo_.titulo);
    }
    ::SendMessageW(filho, WM_SETFONT, reinterpret_cast<WPARAM>(this->fonte(descricao)), FALSE);
    // The unscaled area is stored, so that repeated DPI changes add up no rounding errors.
    controles_.push_back({filho, area, descricao});
    return filho;
}

void Formulario::redefinirArea(HWND controle, Retangulo area) {
    for (Controle& c : controles_) {
        if (c.janela == controle) {
            // The stored area must change too, or the next DPI change would bring the old one
            // back.
            c.area = area;
            ::SetWindowPos(controle, nullptr, escalar(area.x, dpi_), escalar(area.y, dpi_),
                           escalar(area.largura, dpi_), escalar(area.altura, dpi_),
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void Formulario::aplicarDpi(UINT dpi, const RECT* sugerido) {
    // Set first, because fonte reads dpi_ when it makes the new fonts.
    dpi_ = dpi;
    // The old fonts stay alive until every control has taken its new one.
    std::vector<FonteCriada> antigas = std::move(fontes_);
    // A moved-from vector has no guaranteed content; it must be empty here, or fonte could hand
    // out fonts of the old size.
    fontes_.clear();
    for (const Controle& c : controles_) {
        ::SetWindowPos(c.janela, nullptr, escalar(c.area.x, dpi), escalar(c.area.y, dpi),
                       escalar(c.area.largura, dpi), escalar(c.area.altura, dpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(c.janela, WM_SETFONT, reinterpret_cast<WPARAM>(fonte(c.fonte)), TRUE);
    }
    // Only the position comes from the system's suggestion; the size is worked out again from the
    // model.
    const SIZE tamanho = tamanhoJanela(dpi);
    if (sugerido != nullptr) {
        ::SetWindowPos(janela_, nullptr, sugerido->left, sugerido->top, tamanho.cx, tamanho.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(janela_, nullptr, TRUE);
}

LRESULT Formulario::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(janela_, mensagem, w, l);
}

LRESULT CALLBACK Formulario::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* formulario = static_cast<Formulario*>(criacao->lpCreateParams);
        // Set before CreateWindowExW returns, since the messages sent during creation already need
        // the handle in tratar.
        formulario->janela_ = janela;
        ::SetWindowLongPtrW(janela, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(formulario));
    }
    auto* formulario = reinterpret_cast<Formulario*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no object to go to.
    if (formulario == nullptr) {
        return ::DefWindowProcW(janela, mensagem, w, l);
    }
    switch (mensagem) {
        case WM_GETFONT:
            // A top-level window keeps no font of its own; the form's is the one its controls
            // start from.
            return reinterpret_cast<LRESULT>(formulario->fonte(formulario->modelo_.fonte));
        case WM_DPICHANGED:
            formulario->aplicarDpi(HIWORD(w), reinterpret_cast<const RECT*>(l));
            formulario->aoMudarDpi();
            return 0;
        case WM_DESTROY:
            formulario->aoDestruir();
            // Goes on to tratar, so a derived class sees WM_DESTROY there as well.
            break;
        case WM_NCDESTROY:
            // A close sent from outside (a BM_CLICK of UI automation) posts nothing: without
            // this, a modal loop of the window would sleep in GetMessageW, as EndDialog avoids.
            ::PostMessageW(nullptr, WM_NULL, 0, 0);
            ::SetWindowLongPtrW(janela, GWLP_USERDATA, 0);
            formulario->janela_ = nullptr;
            formulario->controles_.clear();
            // Uses the parameter, since janela_ is already null and tratar would pass that on.
            return ::DefWindowProcW(janela, mensagem, w, l);
        default:
            break;
    }
    return formulario->tratar(mensagem, w, l);
}

namespace {

struct JanelasDesativadas {
    HWND modal;
    std::vector<HWND> janelas;
};

BOOL CALLBACK desativarOutra(HWND janela, LPARAM dados) {
    auto* desativadas = reinterpret_cast<JanelasDesativadas*>(dados);
    // Only windows disabled here are recorded. One that was already disabled, say by an outer
    // modal loop, stays so when this loop ends.
    if (janela != desativadas->modal && ::IsWindowVisible(janela) && ::IsWindowEnabled(janela)) {
        ::EnableWindow(janela, FALSE);
        desativadas->janelas.push_back(janela);
    }
    return TRUE;
}

}  // namespace

void executarModal(HWND janela, const std::function<bool()>& terminou) {
    JanelasDesativadas desativadas{janela, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), desativarOutra,
                        reinterpret_cast<LPARAM>(&desativadas));
    MSG mensagem{};
    // The condition is tested before the first wait as well. After that it is tested only when a
    // message has been taken, so whatever makes terminou true must come with a message or post
    // one.
    while (::IsWindow(janela) && !terminou()) {
        const BOOL resultado = ::GetMessageW(&mensagem, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 a failure; both end the loop, but only the quit is posted again.
        if (resultado <= 0) {
            if (resultado == 0) {
                ::PostQuitMessage(static_cast<int>(mensagem.wParam));
            }
            break;
        }
        // Tab, Enter (the OK button) and Escape as in a dialog box.
        if (::IsWindow(janela) && ::IsDialogMessageW(janela, &mensagem)) {
            // IsDialogMessageW has already processed the message; dispatching it as well would
            // deliver it twice.
            continue;
        }
        ::TranslateMessage(&mensagem);
        ::DispatchMessageW(&mensagem);
    }
    // Reached however the loop ended; a recorded window may have been destroyed meanwhile, so each
    // is checked first.
    for (HWND desativada : desativadas.janelas) {
        if (::IsWindow(desativada)) {
            ::EnableWindow(desativada, TRUE);
        }
    }
}

}  // namespace melkora::platform::windows
