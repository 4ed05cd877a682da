#include "app/Inicio.h"

#include <atomic>
#include <chrono>

#include "app/Verificacao.h"
#include "platform/Saida.h"
#include "platform/Sinais.h"

namespace melkora::app {

namespace registro = platform::registro;

namespace {

// A signal (on Windows a console event) must end the program within 2 s, also while a call into
// the database or the network blocks the GUI thread.
constexpr std::chrono::milliseconds kPrazoEncerramento{1500};

std::atomic<bool> fimRegistrado{false};

int Imprimir(const std::string& texto) {
    return platform::saida::escrever(texto) ? 0 : 1;
}

}  // namespace

config::Ambiente MontarAmbiente(const std::string& caminhoPrograma,
                                std::vector<std::string> argumentos) {
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = caminhoPrograma;
    ambiente.argumentos = std::move(argumentos);
    ambiente.configuracoes = config::Configuracoes::carregar(ambiente.pastaPrograma());
    return ambiente;
}

std::unique_ptr<registro::Arquivo> AbrirRegistro(const config::Ambiente& ambiente) {
    const auto& configuracoes = ambiente.configuracoes;
    auto log = std::make_unique<registro::Arquivo>(
        configuracoes.pastaRegistro.empty() ? registro::pastaPadrao() : configuracoes.pastaRegistro,
        registro::nivelDeTexto(configuracoes.nivelRegistro).value_or(registro::Nivel::Info));
    std::string versao = TextoVersaoPrograma();
    versao.pop_back();  // its line end
    registro::info("início: " + versao + ", " + ambiente.caminhoPrograma +
                   DescreverArgumentos(ambiente.argumentos));
    return log;
}

void RegistrarFim(int codigo, const std::string& motivo) {
    if (!fimRegistrado.exchange(true)) {
        registro::info("fim: código de saída " + std::to_string(codigo) + motivo);
    }
}

int Entrar(PartesEntrada partes) {
    // Before any thread exists, so that none of them (the Firebird client's included) takes the
    // signals that ask the program to end.
    platform::EsperaSinais::bloquear();

    const PedidoLinhaComando pedido = InterpretarLinhaComando(partes.argumentos);
    if (partes.prepararSaida) {
        partes.prepararSaida(pedido);
    }
    switch (pedido) {
        case PedidoLinhaComando::Ajuda:
            return Imprimir(TextoAjuda());
        case PedidoLinhaComando::Versao:
            return Imprimir(TextoVersaoPrograma());
        case PedidoLinhaComando::Verificar:  // answered below, once the log is open
        case PedidoLinhaComando::Executar:
            break;
    }

    const config::Ambiente ambiente =
        MontarAmbiente(partes.caminhoPrograma(), std::move(partes.argumentos));
    const auto log = AbrirRegistro(ambiente);

    // Lives until the very end, so that a signal also ends a program stuck in its last steps.
    platform::EsperaSinais sinais(
        [&partes] {
            registro::info("sinal recebido: encerrando");
            partes.pedirEncerramento();
        },
        kPrazoEncerramento);

    int codigo = 1;
    if (pedido == PedidoLinhaComando::Verificar) {
        codigo = ResponderVerificacao(ambiente, ambiente.argumentos);
    } else {
        try {
            codigo = partes.executar(ambiente);
        } catch (const std::exception& erro) {
            partes.erroFatal(erro);
        }
    }
    RegistrarFim(codigo);
    return codigo;
}

}  // namespace melkora::app
