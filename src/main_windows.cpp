#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/Entrada.h"
#include "app/Inicio.h"
#include "config/Ambiente.h"
#include "platform/AlvoSinais.h"
#include "platform/Arquivos.h"
#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"
#include "platform/Regional.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/Texto.h"
#include "platform/windows/Com.h"
#include "platform/windows/ErroFatal.h"
#include "platform/windows/TextoLargo.h"
#include "platform/windows/UiWin32.h"

using namespace melkora;

namespace {

using AlvoSinais = platform::AlvoSinais<platform::windows::UiWin32>;

// The command line as UTF-8 words, without the program's name.
std::vector<std::string> argumentosDoPrograma() {
    std::vector<std::string> argumentos;
    int n = 0;
    wchar_t** palavras = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (palavras == nullptr) {
        return argumentos;
    }
    for (int i = 1; i < n; ++i) {
        argumentos.push_back(platform::windows::utf8(palavras[i]));
    }
    ::LocalFree(palavras);
    return argumentos;
}

// The window program has no console of its own. It writes to the handles it was given (the
// console front, melkoraAssistente.com, passes its console's); without any, an answer for the
// command line goes to the console of the prompt that started it. The resident program never
// joins a console: closing that window would end it. Files and pipes get the bytes unchanged
// (UTF-8, "\n"), as on Linux; a console gets characters.
void prepararSaida(DWORD alca, FILE* fluxo, bool doConsole) {
    HANDLE atual = ::GetStdHandle(alca);
    if (doConsole && (atual == nullptr || atual == INVALID_HANDLE_VALUE) &&
        ::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", fluxo);
    }
    if (const int descritor = ::_fileno(fluxo); descritor >= 0) {
        ::_setmode(descritor, _O_BINARY);
    }
}

int executar(config::Ambiente ambiente, AlvoSinais& alvo) {
    const platform::windows::IniciarCom com;  // the shell's link object needs it on this thread
    platform::windows::UiWin32 ui;
    const AlvoSinais::Ligacao ligacao(alvo, ui);
    platform::RelogioSistema relogio;
    platform::ShellSistema shell;
    platform::Plataforma plataforma{ui, relogio, shell, platform::Regional::doProcesso()};
    auto instancia = platform::criarInstanciaUnicaWindows();

    return app::ExecutarPrograma(plataforma, *instancia, std::move(ambiente));
}

// A copy of the program renamed to .com looks at the installation as the window program, the
// one the ERP starts, would.
std::string caminhoPrograma() {
    std::string caminho = platform::arquivos::caminhoExecutavel();
    if (platform::texto::terminaComSemCaixa(caminho, ".com")) {
        caminho.replace(caminho.size() - 4, 4, ".exe");
    }
    return caminho;
}

}  // namespace

int main() {
    AlvoSinais alvo;
    app::PartesEntrada partes;
    partes.argumentos = argumentosDoPrograma();
    partes.caminhoPrograma = caminhoPrograma;
    partes.prepararSaida = [](app::PedidoLinhaComando pedido) {
        const bool doConsole = pedido != app::PedidoLinhaComando::Executar;
        prepararSaida(STD_OUTPUT_HANDLE, stdout, doConsole);
        prepararSaida(STD_ERROR_HANDLE, stderr, doConsole);
    };
    partes.pedirEncerramento = [&alvo] { alvo.pedirEncerramento(); };
    partes.executar = [&alvo](config::Ambiente ambiente) {
        return executar(std::move(ambiente), alvo);
    };
    // Its windows are gone by now (or never came): a box of its own, or a Windows user would
    // see nothing.
    partes.erroFatal = [](const std::exception& erro) {
        platform::windows::mostrarErroFatal(erro.what());
    };
    return app::Entrar(std::move(partes));
}
