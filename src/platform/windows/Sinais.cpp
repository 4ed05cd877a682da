#include "platform/Sinais.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/Registro.h"

namespace melkora::platform {

namespace {

// The console's control handler takes no context, so the one waiting object's request lives
// here; only its constructor and destructor set it, under the lock.
struct Pedido {
    std::mutex trava;
    std::condition_variable mudou;
    std::function<void()> aoReceber;
    std::chrono::milliseconds prazo{0};
    bool ativo = false;
    bool recebido = false;
    int emAndamento = 0;  // handler calls still running
    HWND janelaSessao = nullptr;
    bool sessaoPronta = false;
};

Pedido& pedido() {
    static Pedido p;
    return p;
}

// Hands the request on, then makes sure the process ends within the deadline. False when no
// object waits; a second request does not wait for the first, unless `aoRepetir` (the session's
// messages come more than once) just returns.
bool passarAdiante(bool aoRepetir) {
    Pedido& p = pedido();
    std::unique_lock trava(p.trava);
    if (!p.ativo) {
        return false;
    }
    if (p.recebido) {
        if (aoRepetir) {
            return true;
        }
        ::ExitProcess(0);
    }
    p.recebido = true;
    ++p.emAndamento;
    const auto aoReceber = p.aoReceber;
    trava.unlock();
    aoReceber();
    trava.lock();
    const bool terminou = p.mudou.wait_for(trava, p.prazo, [&p] { return !p.ativo; });
    --p.emAndamento;
    p.mudou.notify_all();
    if (!terminou) {
        ::ExitProcess(0);
    }
    return true;
}

// On a thread the system starts for the event: Windows ends the process anyway when a close,
// logoff or shutdown handler returns.
BOOL WINAPI controleConsole(DWORD evento) {
    switch (evento) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    return passarAdiante(false) ? TRUE : FALSE;
}

constexpr const wchar_t* kClasseSessao = L"melkoraFimSessao";
// How long another window of the program may take to answer before it counts as busy.
constexpr UINT kEsperaResposta = 1000;

struct Procura {
    DWORD processo;
    DWORD thread;
    bool ocupada = false;
};

BOOL CALLBACK procurarOcupada(HWND janela, LPARAM dados) {
    auto* procura = reinterpret_cast<Procura*>(dados);
    DWORD processo = 0;
    const DWORD thread = ::GetWindowThreadProcessId(janela, &processo);
    if (processo != procura->processo || thread == procura->thread) {
        return TRUE;
    }
    DWORD_PTR resposta = 0;
    if (::SendMessageTimeoutW(janela, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, kEsperaResposta,
                              &resposta) == 0) {
        procura->ocupada = true;
        return FALSE;
    }
    return TRUE;
}

// A window of the program's other threads that does not read its messages: the GUI thread
// busy with a long task (the product-access rebuild), which would hold the session's end up
// until Windows kills the program.
bool outraJanelaOcupada() {
    Procura procura{::GetCurrentProcessId(), ::GetCurrentThreadId()};
    ::EnumWindows(procurarOcupada, reinterpret_cast<LPARAM>(&procura));
    return procura.ocupada;
}

// The session's end. A GUI thread that answers ends the program itself (the tray's window
// handles these messages); a busy one is asked to stop, as on a console event.
LRESULT CALLBACK procedimentoSessao(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    switch (mensagem) {
        case WM_QUERYENDSESSION:
        case WM_ENDSESSION:
            if ((mensagem == WM_QUERYENDSESSION || w) && outraJanelaOcupada()) {
                registro::info("fim da sessão do Windows com o programa ocupado: encerrando");
                passarAdiante(true);
            }
            return mensagem == WM_QUERYENDSESSION ? TRUE : 0;
        case WM_CLOSE:
            ::DestroyWindow(janela);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(janela, mensagem, w, l);
    }
}

// A hidden top-level window (a message-only one misses the session's broadcasts) on a thread of
// its own, which the GUI thread's work never holds up.
void atenderSessao() {
    Pedido& p = pedido();
    HINSTANCE modulo = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = procedimentoSessao;
    classe.hInstance = modulo;
    classe.lpszClassName = kClasseSessao;
    HWND janela = nullptr;
    if (::RegisterClassExW(&classe) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        janela = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClasseSessao, L"", WS_POPUP, 0, 0, 0, 0,
                                   nullptr, nullptr, modulo, nullptr);
    }
    {
        std::lock_guard trava(p.trava);
        p.janelaSessao = janela;
        p.sessaoPronta = true;
    }
    p.mudou.notify_all();
    if (janela == nullptr) {
        return;
    }
    MSG mensagem{};
    while (::GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&mensagem);
    }
}

}  // namespace

// Windows hands console events to a thread of its own: nothing to block beforehand.
void EsperaSinais::bloquear() {}

EsperaSinais::EsperaSinais(std::function<void()> aoReceber, std::chrono::milliseconds prazo)
    : aoReceber_(std::move(aoReceber)), prazo_(prazo) {
    Pedido& p = pedido();
    {
        std::lock_guard trava(p.trava);
        p.aoReceber = aoReceber_;
        p.prazo = prazo_;
        p.ativo = true;
        p.recebido = false;
        p.sessaoPronta = false;
    }
    ::SetConsoleCtrlHandler(controleConsole, TRUE);
    thread_ = std::thread([this] { esperar(); });
    std::unique_lock trava(p.trava);
    p.mudou.wait(trava, [&p] { return p.sessaoPronta; });
}

EsperaSinais::~EsperaSinais() {
    ::SetConsoleCtrlHandler(controleConsole, FALSE);
    Pedido& p = pedido();
    std::unique_lock trava(p.trava);
    p.ativo = false;
    p.mudou.notify_all();
    p.mudou.wait(trava, [&p] { return p.emAndamento == 0; });
    p.aoReceber = nullptr;
    HWND janela = std::exchange(p.janelaSessao, nullptr);
    trava.unlock();
    if (janela != nullptr) {
        ::PostMessageW(janela, WM_CLOSE, 0, 0);
    }
    thread_.join();
}

void EsperaSinais::esperar() {
    atenderSessao();
}

}  // namespace melkora::platform
