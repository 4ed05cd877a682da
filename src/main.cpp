#include <stdlib.h>

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <exception>
#include <mutex>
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
#include "platform/Registro.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/qt/QtUi.h"

using namespace melkora;
namespace registro = platform::registro;

namespace {

using AlvoSinais = platform::AlvoSinais<platform::qt::QtUi>;

// Qt ends the process by itself when the display goes away (exit() right after its warning):
// the log still gets its closing line, with Qt's last warning as the reason.
std::mutex mutexAvisoQt;
std::string ultimoAvisoQt;

void fimForaDoFluxo(int codigo, void*) {
    std::string aviso;
    {
        const std::lock_guard trava(mutexAvisoQt);
        aviso = ultimoAvisoQt;
    }
    app::RegistrarFim(
        codigo, aviso.empty() ? " (encerrado pelo Qt)" : " (encerrado pelo Qt: " + aviso + ")");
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

int executar(int& argc, char** argv, config::Ambiente ambiente, AlvoSinais& alvo) {
    qInstallMessageHandler(mensagemQt);
    ::on_exit(fimForaDoFluxo, nullptr);
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melkora Assistente"));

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

}  // namespace

int main(int argc, char* argv[]) {
    AlvoSinais alvo;
    app::PartesEntrada partes;
    // The command line as the ERP gave it, before Qt takes out the options it knows.
    partes.argumentos.assign(argv + 1, argv + argc);
    partes.caminhoPrograma = [] { return platform::arquivos::caminhoExecutavel(); };
    partes.pedirEncerramento = [&alvo] { alvo.pedirEncerramento(); };
    partes.executar = [&](config::Ambiente ambiente) {
        return executar(argc, argv, std::move(ambiente), alvo);
    };
    partes.erroFatal = [](const std::exception& erro) {
        std::fprintf(stderr, "melkora Assistente: %s\n", erro.what());
        registro::erro(std::string("erro fatal: ") + erro.what());
    };
    return app::Entrar(std::move(partes));
}
