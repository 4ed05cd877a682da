/*
 * Runs the message loop around one message-only window that receives the timer's ticks and the end
 * request. The window carries a pointer to its object, through which the static procedure reaches
 * the members. A request to end from another thread only sets a flag and posts a message; the
 * window's own thread then stops the timer and posts WM_QUIT. Creation, loop and destruction
 * therefore belong on one thread.
 */
#include "platform/windows/UiProvisoria.h"

#include <stdexcept>

namespace melkora::platform::windows {

namespace {

constexpr const wchar_t* kClasse = L"melkoraAssistenteProvisoria";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kEncerrar = WM_APP + 1;

}  // namespace

UiProvisoria::UiProvisoria() {
    HINSTANCE modulo = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = procedimento;
    classe.hInstance = modulo;
    classe.lpszClassName = kClasse;
    // The class is not unregistered, so a later object in the same process finds it already there.
    if (!::RegisterClassExW(&classe) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("Não foi possível registrar a janela do programa");
    }
    janela_ =
        ::CreateWindowExW(0, kClasse, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, modulo, this);
    if (janela_ == nullptr) {
        throw std::runtime_error("Não foi possível criar a janela do programa");
    }
}

UiProvisoria::~UiProvisoria() {
    ::DestroyWindow(janela_);
}

LRESULT CALLBACK UiProvisoria::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        ::SetWindowLongPtrW(janela, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    }
    // Still null for a message that comes before WM_NCCREATE; such a message takes the default
    // handling.
    auto* ui = reinterpret_cast<UiProvisoria*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (ui != nullptr && mensagem == WM_TIMER && w == kTimer1) {
        // A slow tick delays the next one; none piles up.
        if (!ui->noTick_ && ui->aoDisparar_) {
            // The action may itself call processarMensagens; a tick delivered inside it is then
            // dropped.
            ui->noTick_ = true;
            ui->aoDisparar_();
            ui->noTick_ = false;
        }
        return 0;
    }
    if (ui != nullptr && mensagem == kEncerrar) {
        ui->encerrarAplicacao(0);
        return 0;
    }
    return ::DefWindowProcW(janela, mensagem, w, l);
}

void UiProvisoria::processarMensagens() {
    MSG mensagem{};
    while (::PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) {
        // Put back for the outer loop, which would otherwise never learn of the end.
        if (mensagem.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(mensagem.wParam));
            return;
        }
        ::TranslateMessage(&mensagem);
        ::DispatchMessageW(&mensagem);
    }
}

void UiProvisoria::configurarTimer(std::chrono::milliseconds intervalo,
                                   std::function<void()> aoDisparar) {
    // A running timer keeps its old interval until ligarTimer(true) is called again, but its next
    // tick already runs the new action.
    intervalo_ = intervalo;
    aoDisparar_ = std::move(aoDisparar);
}

void UiProvisoria::ligarTimer(bool ligado) {
    ligado_ = ligado;
    if (ligado) {
        ::SetTimer(janela_, kTimer1, static_cast<UINT>(intervalo_.count()), nullptr);
    } else {
        ::KillTimer(janela_, kTimer1);
    }
}

int UiProvisoria::executarLacoMensagens() {
    // A request made before the loop started ends it without waiting for a message.
    if (pedido_) {
        return codigo_;
    }
    MSG mensagem{};
    // Zero means WM_QUIT and -1 an error; both leave the loop.
    while (::GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&mensagem);
        ::DispatchMessageW(&mensagem);
    }
    return codigo_;
}

void UiProvisoria::encerrarAplicacao(int codigo) {
    codigo_ = codigo;
    ligarTimer(false);
    ::PostQuitMessage(codigo);
}

bool UiProvisoria::encerramentoPedido() const {
    return pedido_;
}

void UiProvisoria::pedirEncerramento() {
    // Set before posting, so the flag is already visible when the message is handled.
    pedido_ = true;
    ::PostMessageW(janela_, kEncerrar, 0, 0);
}

}  // namespace melkora::platform::windows
