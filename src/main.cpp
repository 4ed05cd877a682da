#include <QApplication>
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/Entrada.h"
#include "common/Ambiente.h"
#include "config/Configuracoes.h"
#include "platform/Arquivos.h"
#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"
#include "platform/Regional.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/qt/QtUi.h"

using namespace melkora;

namespace {

int executar(std::vector<std::string> argumentos) {
    platform::qt::QtUi ui;
    platform::RelogioSistema relogio;
    platform::ShellSistema shell;
    // Qt switched the process to the user's locale; the separators are read from it, then
    // numbers go back to the C form so text conversions in the rules do not depend on it.
    platform::Plataforma plataforma{ui, relogio, shell, platform::Regional::doProcesso()};
    std::setlocale(LC_NUMERIC, "C");
    auto instancia = platform::criarInstanciaUnicaX11();

    app::Ambiente ambiente;
    ambiente.caminhoPrograma = platform::arquivos::caminhoExecutavel();
    ambiente.argumentos = std::move(argumentos);
    ambiente.configuracoes = config::Configuracoes::carregar(ambiente.pastaPrograma());

    return app::ExecutarPrograma(plataforma, *instancia, std::move(ambiente));
}

}  // namespace

int main(int argc, char* argv[]) {
    // The command line as the ERP gave it, before Qt takes out the options it knows.
    std::vector<std::string> argumentos(argv + 1, argv + argc);

    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melkora Assistente"));

    try {
        return executar(std::move(argumentos));
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "melkora Assistente: %s\n", erro.what());
        return 1;
    }
}
