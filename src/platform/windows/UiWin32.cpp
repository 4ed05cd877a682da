#include "platform/windows/UiWin32.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>

#include "platform/Registro.h"
#include "platform/windows/FrmMensagem1.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {

namespace {

constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kVigiaCaixas = 2;  // the box watch, while a message box is open
constexpr UINT kEncerrar = WM_APP + 1;
constexpr UINT kIdIcone = 1;
constexpr int kIdIconePrograma = 1;  // in the resources

struct DestruirMenu {
    void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};

struct DestruirIcone {
    void operator()(HICON icone) const { ::DestroyIcon(icone); }
};

// The tip in the fixed buffer of the icon's data: cut at its limit, never between the two
// halves of a surrogate pair.
void copiarDica(const std::wstring& dica, wchar_t (&destino)[128]) {
    std::size_t n = std::min(dica.size(), std::size(destino) - 1);
    if (n > 0 && n < dica.size() && IS_HIGH_SURROGATE(dica[n - 1])) {
        --n;
    }
    dica.copy(destino, n);
    destino[n] = L'\0';
}

BOOL CALLBACK fecharCaixa(HWND janela, LPARAM) {
    wchar_t classe[16]{};
    ::GetClassNameW(janela, classe, 16);
    if (std::wstring_view(classe) == L"#32770") {
        ::EndDialog(janela, IDOK);
    }
    return TRUE;
}

}  // namespace

UiWin32::UiWin32() {
    INITCOMMONCONTROLSEX controles{sizeof controles, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controles);

    HINSTANCE modulo = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW classe{};
    classe.cbSize = sizeof classe;
    classe.lpfnWndProc = procedimento;
    classe.hInstance = modulo;
    classe.hIcon = ::LoadIconW(modulo, MAKEINTRESOURCEW(kIdIconePrograma));
    classe.lpszClassName = kClassePrincipal;
    if (!::RegisterClassExW(&classe) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("Não foi possível registrar a janela do programa");
    }
    // A top-level window that is never shown: a message-only one would miss the broadcasts
    // "TaskbarCreated" and the session's end.
    janela_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassePrincipal, kTituloPrincipal, WS_POPUP, 0,
                                0, 0, 0, nullptr, nullptr, modulo, this);
    if (janela_ == nullptr) {
        throw std::runtime_error("Não foi possível criar a janela do programa");
    }
    mensagemBarraCriada_ = ::RegisterWindowMessageW(L"TaskbarCreated");
    ::ChangeWindowMessageFilterEx(janela_, mensagemBarraCriada_, MSGFLT_ALLOW, nullptr);
}

UiWin32::~UiWin32() {
    ::KillTimer(janela_, kTimer1);
    if (iconeVisivel_) {
        atualizarIcone(NIM_DELETE);
    }
    janelasSobre_.clear();
    frmProgressoGeral_.reset();
    avisoAtualizacao_.reset();
    ::DestroyWindow(janela_);
    // An end asked for that no loop took leaves nothing behind for a later loop of the thread.
    MSG mensagem{};
    ::PeekMessageW(&mensagem, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

LRESULT CALLBACK UiWin32::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    if (mensagem == WM_NCCREATE) {
        const auto* criacao = reinterpret_cast<const CREATESTRUCTW*>(l);
        ::SetWindowLongPtrW(janela, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(criacao->lpCreateParams));
    }
    auto* ui = reinterpret_cast<UiWin32*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (ui == nullptr || ui->janela_ == nullptr) {
        return ::DefWindowProcW(janela, mensagem, w, l);
    }
    return ui->tratar(mensagem, w, l);
}

LRESULT UiWin32::tratar(UINT mensagem, WPARAM w, LPARAM l) {
    switch (mensagem) {
        case WM_TIMER:
            // A slow tick delays the next one; none piles up, none starts inside another.
            if (w == kTimer1 && !noTick_ && aoDisparar_) {
                noTick_ = true;
                try {
                    aoDisparar_();
                } catch (...) {
                    noTick_ = false;
                    throw;
                }
                noTick_ = false;
            } else if (w == kVigiaCaixas && caixaDeveFechar()) {
                ::KillTimer(janela_, kVigiaCaixas);
                fecharCaixas();
                if (janelaVigiada_ != nullptr) {
                    // As its OK button would.
                    ::PostMessageW(janelaVigiada_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(::GetDlgItem(janelaVigiada_, IDOK)));
                }
            }
            return 0;
        case kEncerrar:
            encerrarAplicacao(0);
            return 0;
        case kMensagemBandeja:
            switch (LOWORD(l)) {
                case WM_RBUTTONUP:
                    if (menuLigado_) {
                        abrirMenu();
                    }
                    break;
                case WM_LBUTTONDBLCLK:
                    if (aoVerAvisos_ && avisosDisponiveis()) {
                        aoVerAvisos_();
                    }
                    break;
                default:
                    break;
            }
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (w) {
                encerrarSessao();
            }
            return 0;
        default:
            break;
    }
    if (mensagem == mensagemBarraCriada_ && mensagemBarraCriada_ != 0) {
        // Explorer started again: its tray knows none of the old icons.
        if (iconeVisivel_) {
            atualizarIcone(NIM_ADD);
        }
        return 0;
    }
    return ::DefWindowProcW(janela_, mensagem, w, l);
}

void UiWin32::processarMensagens() {
    MSG mensagem{};
    while (::PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) {
        if (mensagem.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(mensagem.wParam));
            return;
        }
        ::TranslateMessage(&mensagem);
        ::DispatchMessageW(&mensagem);
    }
}

// --- tray icon and menu ---

bool UiWin32::atualizarIcone(DWORD operacao) {
    NOTIFYICONDATAW dados{};
    dados.cbSize = sizeof dados;
    dados.hWnd = janela_;
    dados.uID = kIdIcone;
    if (operacao == NIM_DELETE) {
        return ::Shell_NotifyIconW(NIM_DELETE, &dados) != FALSE;
    }
    std::unique_ptr<std::remove_pointer_t<HICON>, DestruirIcone> icone;
    HICON carregado = nullptr;
    if (SUCCEEDED(::LoadIconMetric(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIdIconePrograma),
                                   LIM_SMALL, &carregado))) {
        icone.reset(carregado);
    }
    dados.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    dados.uCallbackMessage = kMensagemBandeja;
    dados.hIcon = icone.get();
    copiarDica(dica_, dados.szTip);
    return ::Shell_NotifyIconW(operacao, &dados) != FALSE;
}

void UiWin32::definirDicaBandeja(const std::string& dica) {
    dica_ = largo(dica);
    if (iconeVisivel_) {
        atualizarIcone(NIM_MODIFY);
    }
}

void UiWin32::mostrarIconeBandeja() {
    if (encerrada_ || iconeVisivel_) {
        return;  // ended while the start-up ran (the watch inside a box, a console event)
    }
    iconeVisivel_ = true;
    // Without a tray yet (the shell still starting), "TaskbarCreated" adds it later.
    if (!atualizarIcone(NIM_ADD)) {
        registro::aviso("ícone da bandeja: a área de notificação não o aceitou agora");
    }
}

bool UiWin32::avisosDisponiveis() const {
    return avisosDisponiveis_ && avisosDisponiveis_();
}

void UiWin32::abrirMenu() {
    std::unique_ptr<std::remove_pointer_t<HMENU>, DestruirMenu> menu(::CreatePopupMenu());
    if (!menu) {
        return;
    }
    ::AppendMenuW(menu.get(), MF_STRING, Abrir, L"&Abrir melkora Assistente");
    // Asked each time the menu opens: the notice file may come or go during the run.
    if (aoVerAvisos_ && avisosDisponiveis()) {
        ::AppendMenuW(menu.get(), MF_STRING, VerAvisos, L"&Ver avisos");
    }
    ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu.get(), MF_STRING, Sair, L"&Sair");
    POINT ponto{};
    ::GetCursorPos(&ponto);
    // Without the foreground the menu would not close when the user clicks elsewhere, and
    // without the message after it the next one would close at once.
    ::SetForegroundWindow(janela_);
    const UINT item = static_cast<UINT>(
        ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, ponto.x,
                         ponto.y, 0, janela_, nullptr));
    ::PostMessageW(janela_, WM_NULL, 0, 0);
    menu.reset();
    executarItem(item);
}

void UiWin32::executarItem(UINT item) {
    switch (item) {
        case Abrir:
            if (aoAbrirSobre_) {
                aoAbrirSobre_();
            }
            break;
        case VerAvisos:
            if (aoVerAvisos_) {
                aoVerAvisos_();
            }
            break;
        case Sair:
            if (aoSair_) {
                aoSair_();
            }
            break;
        default:
            break;
    }
}

void UiWin32::aoSair(std::function<void()> acao) {
    aoSair_ = std::move(acao);
}

void UiWin32::aoAbrirSobre(std::function<void()> acao) {
    aoAbrirSobre_ = std::move(acao);
}

void UiWin32::aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) {
    aoVerAvisos_ = std::move(acao);
    avisosDisponiveis_ = std::move(disponivel);
}

// --- Timer1 and the message loop ---

void UiWin32::configurarTimer(std::chrono::milliseconds intervalo,
                              std::function<void()> aoDisparar) {
    intervalo_ = intervalo;
    aoDisparar_ = std::move(aoDisparar);
}

void UiWin32::ligarTimer(bool ligado) {
    // Turning on a timer that already runs does not restart its interval.
    if (ligado && !timerLigado_) {
        ::SetTimer(janela_, kTimer1, static_cast<UINT>(intervalo_.count()), nullptr);
    } else if (!ligado) {
        ::KillTimer(janela_, kTimer1);
    }
    timerLigado_ = ligado;
}

int UiWin32::executarLacoMensagens() {
    // An end asked for before the loop ran ends it at once.
    if (encerrada_) {
        return codigoSaida_;
    }
    MSG mensagem{};
    while (::GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&mensagem);
        ::DispatchMessageW(&mensagem);
    }
    return codigoSaida_;
}

void UiWin32::encerrarAplicacao(int codigo) {
    encerrada_ = true;
    codigoSaida_ = codigo;
    ligarTimer(false);
    // Leaves every running loop: the open message boxes, the modal windows (they watch
    // `encerrada_`), the main loop.
    fecharCaixas();
    ::PostQuitMessage(codigo);
}

void UiWin32::fecharCaixas() {
    ::EnumThreadWindows(::GetCurrentThreadId(), fecharCaixa, 0);
}

void UiWin32::pedirEncerramento() {
    pedido_ = true;
    ::PostMessageW(janela_, kEncerrar, 0, 0);
}

// Windows ends the process soon after this returns: the exit path runs here, as "Sair" does.
void UiWin32::encerrarSessao() {
    registro::info("fim da sessão do Windows: encerrando");
    pedido_ = true;
    if (aoSair_) {
        aoSair_();
    }
    if (!encerrada_) {
        encerrarAplicacao(0);
    }
}

// --- message boxes ---

UINT UiWin32::estiloCaixa(Icone icone) {
    switch (icone) {
        case Icone::Aviso:
            return MB_ICONWARNING;
        case Icone::Erro:
            return MB_ICONERROR;
        case Icone::Informacao:
            return MB_ICONINFORMATION;
        case Icone::Nenhum:
            return 0;
    }
    return 0;
}

// The open window's own loop delivers the timer to the main window. A box opened over the
// notice window leaves the notice watched.
class UiWin32::VigiaCaixas {
public:
    VigiaCaixas(UiWin32& ui, HWND janela)
        : ui_(ui), janelaAnterior_(ui.janelaVigiada_), armadaAntes_(ui.vigiaArmada_) {
        const auto intervalo = ui_.intervaloVigiaCaixas();
        if (intervalo.count() > 0) {
            if (janela != nullptr) {
                ui_.janelaVigiada_ = janela;
            }
            ui_.vigiaArmada_ = true;
            ::SetTimer(ui_.janela_, kVigiaCaixas, static_cast<UINT>(intervalo.count()), nullptr);
        }
    }
    ~VigiaCaixas() {
        ui_.janelaVigiada_ = janelaAnterior_;
        if (!armadaAntes_) {
            ::KillTimer(ui_.janela_, kVigiaCaixas);
            ui_.vigiaArmada_ = false;
        }
    }
    VigiaCaixas(const VigiaCaixas&) = delete;
    VigiaCaixas& operator=(const VigiaCaixas&) = delete;

private:
    UiWin32& ui_;
    HWND janelaAnterior_;
    bool armadaAntes_;
};

void UiWin32::exibirMensagem(const std::string& texto, const std::string& titulo, Icone icone) {
    const VigiaCaixas vigia(*this, nullptr);
    ::MessageBoxW(nullptr, textoJanela(texto).c_str(), largo(titulo).c_str(),
                  MB_OK | estiloCaixa(icone) | MB_TASKMODAL | MB_SETFOREGROUND);
}

// --- About window ---

void UiWin32::mostrarSobre(const std::string& textoVersao) {
    if (pedido_ || encerrada_) {
        return;
    }
    janelasSobre_.push_back(std::make_unique<TfrmSobre>(textoVersao));
    TfrmSobre& janela = *janelasSobre_.back();
    janela.mostrar();
    executarModal(janela.janela(), [&] { return !janela.visivel() || encerrada_; });
    if (janela.visivel()) {
        ::ShowWindow(janela.janela(), SW_HIDE);
    }
}

}  // namespace melkora::platform::windows

namespace melkora::platform::windows {

// --- department notice window ---

void UiWin32::mostrarMensagem1(const std::string& texto) {
    if (pedido_ || encerrada_) {
        return;
    }
    TfrmMensagem1 janela(texto);
    janela.mostrar();
    // Left open by a user who went home, it must not outlive the ERP either.
    const VigiaCaixas vigia(*this, janela.janela());
    executarModal(janela.janela(), [&] { return encerrada_; });
}

// --- progress window ---

void UiWin32::abrirJanelaProgresso() {
    fecharJanelaProgresso();
    frmProgressoGeral_.reset();
    frmProgressoGeral_ = std::make_unique<TfrmProgressoGeral>();
    frmProgressoGeral_->mostrar();
}

bool UiWin32::janelaProgressoAberta() const {
    return frmProgressoGeral_ && frmProgressoGeral_->existe();
}

void UiWin32::fecharJanelaProgresso() {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->destruir();
    }
}

void UiWin32::definirLegendaProgresso(const std::string& legenda) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->definirLegenda(legenda);
    }
}

void UiWin32::definirTituloProgresso(const std::string& titulo) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->definirTitulo(titulo);
    }
}

void UiWin32::definirRodapeProgresso(const std::string& rodape) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->definirRodape(rodape);
    }
}

Ui::MedidorProgresso UiWin32::medidorProgresso() const {
    return janelaProgressoAberta() ? frmProgressoGeral_->medidor() : MedidorProgresso{};
}

void UiWin32::exibirMedidorProgresso(const MedidorProgresso& medidor) {
    if (janelaProgressoAberta()) {
        frmProgressoGeral_->exibirMedidor(medidor);
    }
}

// --- self-update notice ---

void UiWin32::mostrarAvisoAtualizacao(const std::string& texto) {
    fecharAvisoAtualizacao();
    avisoAtualizacao_ = std::make_unique<TfrmMensagemConfirmarGenerica>(texto);
    avisoAtualizacao_->mostrar();
    processarMensagens();
}

void UiWin32::fecharAvisoAtualizacao() {
    avisoAtualizacao_.reset();
}

}  // namespace melkora::platform::windows
