#include <stdlib.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "app/Entrada.h"
#include "app/Inicio.h"
#include "app/LinhaComando.h"
#include "app/Verificacao.h"
#include "config/Ambiente.h"
#include "config/Configuracoes.h"
#include "platform/AlvoSinais.h"
#include "platform/Arquivos.h"
#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"
#include "platform/Regional.h"
#include "platform/Registro.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/Sinais.h"
#include "platform/qt/QtUi.h"

using namespace melkora;
namespace registro = platform::registro;

namespace {

// A signal must end the program within 2 s, also while a call into the database or the network
// blocks the GUI thread.
constexpr std::chrono::milliseconds kPrazoEncerramento{1500};

using AlvoSinais = platform::AlvoSinais<platform::qt::QtUi>;

int executar(config::Ambiente ambiente, AlvoSinais& alvo) {
    platform::qt::QtUi ui;
    const AlvoSinais::Ligacao ligacao(alvo, ui);
    platform::RelogioSistema relogio;
    platform::ShellSistema shell;
    // Qt switched the process to the user's locale; the separators are read from it, then
    // numbers go back to the C form so text conversions in the rules do not depend on it.
    platform::Plataforma plataforma{ui, relogio, shell, platform::Regional::doProcesso()};
    std::setlocale(LC_NUMERIC, "C");
    auto instancia = platform::criarInstanciaUnicaX11();

    return app::ExecutarPrograma(plataforma, *instancia, std::move(ambiente));
}

int imprimir(const std::string& texto) {
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Qt ends the process by itself when the display goes away (exit() right after its warning):
// the log still gets its closing line, with Qt's last warning as the reason.
std::atomic<bool> fimRegistrado{false};
std::mutex mutexAvisoQt;
std::string ultimoAvisoQt;

void registrarFim(int codigo, const std::string& motivo = {}) {
    if (!fimRegistrado.exchange(true)) {
        registro::info("fim: código de saída " + std::to_string(codigo) + motivo);
    }
}

void fimForaDoFluxo(int codigo, void*) {
    std::string aviso;
    {
        const std::lock_guard trava(mutexAvisoQt);
        aviso = ultimoAvisoQt;
    }
    registrarFim(codigo,
                 aviso.empty() ? " (encerrado pelo Qt)" : " (encerrado pelo Qt: " + aviso + ")");
}

// Qt's own warnings (a display that went away, say) go to the log as well.
void mensagemQt(QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
    const std::string linha = texto.toStdString();
    std::fprintf(stderr, "%s\n", linha.c_str());
    const bool detalhe = tipo == QtDebugMsg || tipo == QtInfoMsg;
    if (!detalhe) {
        const std::lock_guard trava(mutexAvisoQt);
        ultimoAvisoQt = linha;
    }
    registro::registrar(detalhe ? registro::Nivel::Detalhe : registro::Nivel::Aviso,
                        "Qt: " + linha);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread exists, so that none of them (the Firebird client's included) takes the
    // signals that ask the program to end.
    platform::EsperaSinais::bloquear();

    // The command line as the ERP gave it, before Qt takes out the options it knows.
    std::vector<std::string> argumentos(argv + 1, argv + argc);
    const app::PedidoLinhaComando pedido = app::InterpretarLinhaComando(argumentos);
    switch (pedido) {
        case app::PedidoLinhaComando::Ajuda:
            return imprimir(app::TextoAjuda());
        case app::PedidoLinhaComando::Versao:
            return imprimir(app::TextoVersaoPrograma());
        case app::PedidoLinhaComando::Verificar:  // answered below, once the log is open
        case app::PedidoLinhaComando::Executar:
            break;
    }

    const config::Ambiente ambiente =
        app::MontarAmbiente(platform::arquivos::caminhoExecutavel(), argumentos);
    const auto log = app::AbrirRegistro(ambiente);

    // Lives until the very end, so that a signal also ends a program stuck in its last steps.
    AlvoSinais alvo;
    platform::EsperaSinais sinais(
        [&alvo] {
            registro::info("sinal recebido: encerrando");
            alvo.pedirEncerramento();
        },
        kPrazoEncerramento);
    if (pedido == app::PedidoLinhaComando::Verificar) {
        return app::ResponderVerificacao(ambiente, argumentos);
    }

    qInstallMessageHandler(mensagemQt);
    ::on_exit(fimForaDoFluxo, nullptr);
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melkora Assistente"));

    int codigo = 1;
    try {
        codigo = executar(ambiente, alvo);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "melkora Assistente: %s\n", erro.what());
        registro::erro(std::string("erro fatal: ") + erro.what());
    }
    registrarFim(codigo);
    return codigo;
}
