#include "platform/Sinais.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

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
};

Pedido& pedido() {
    static Pedido p;
    return p;
}

// On a thread the system starts for the event: hands the request on, then makes sure the
// process ends within the deadline (Windows ends it anyway when a close, logoff or shutdown
// handler returns).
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
    Pedido& p = pedido();
    std::unique_lock trava(p.trava);
    if (!p.ativo) {
        return FALSE;
    }
    if (p.recebido) {
        ::ExitProcess(0);  // a second request does not wait for the first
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
    return TRUE;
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
    }
    ::SetConsoleCtrlHandler(controleConsole, TRUE);
}

EsperaSinais::~EsperaSinais() {
    ::SetConsoleCtrlHandler(controleConsole, FALSE);
    Pedido& p = pedido();
    std::unique_lock trava(p.trava);
    p.ativo = false;
    p.mudou.notify_all();
    p.mudou.wait(trava, [&p] { return p.emAndamento == 0; });
    p.aoReceber = nullptr;
}

void EsperaSinais::esperar() {}

}  // namespace melkora::platform
