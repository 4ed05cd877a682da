#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "app/Entrada.h"
#include "app/LinhaComando.h"
#include "common/Ambiente.h"
#include "config/Configuracoes.h"
#include "platform/Arquivos.h"
#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"
#include "platform/Regional.h"
#include "platform/Relogio.h"
#include "platform/Shell.h"
#include "platform/Sinais.h"
#include "platform/qt/QtUi.h"

using namespace melkora;

namespace {

// A signal must end the program within 2 s, also while a call into the database or the network
// blocks the GUI thread.
constexpr std::chrono::milliseconds kPrazoEncerramento{1500};

// The user interface that a signal reaches, while it exists.
class AlvoSinais {
public:
    void pedirEncerramento() {
        std::lock_guard trava(mutex_);
        if (ui_ != nullptr) {
            ui_->pedirEncerramento();
        }
    }
    void definir(platform::qt::QtUi* ui) {
        std::lock_guard trava(mutex_);
        ui_ = ui;
    }

private:
    std::mutex mutex_;
    platform::qt::QtUi* ui_ = nullptr;
};

int executar(std::vector<std::string> argumentos, AlvoSinais& alvo) {
    platform::qt::QtUi ui;
    alvo.definir(&ui);
    struct Desligar {
        AlvoSinais& alvo;
        ~Desligar() { alvo.definir(nullptr); }
    } desligar{alvo};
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

int imprimir(const std::string& texto) {
    std::fwrite(texto.data(), 1, texto.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before any thread exists, so that none of them (the Firebird client's included) takes the
    // signals that ask the program to end.
    platform::EsperaSinais::bloquear();

    // The command line as the ERP gave it, before Qt takes out the options it knows.
    std::vector<std::string> argumentos(argv + 1, argv + argc);
    switch (app::InterpretarLinhaComando(argumentos)) {
        case app::PedidoLinhaComando::Ajuda:
            return imprimir(app::TextoAjuda());
        case app::PedidoLinhaComando::Versao:
            return imprimir(app::TextoVersaoPrograma());
        case app::PedidoLinhaComando::Executar:
            break;
    }

    // Lives until the very end, so that a signal also ends a program stuck in its last steps.
    AlvoSinais alvo;
    platform::EsperaSinais sinais([&alvo] { alvo.pedirEncerramento(); }, kPrazoEncerramento);

    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melkora Assistente"));

    try {
        return executar(std::move(argumentos), alvo);
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "melkora Assistente: %s\n", erro.what());
        return 1;
    }
}
