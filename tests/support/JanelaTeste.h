#pragma once

#include <cstdint>
#include <string>

#include "app/Execucao.h"
#include "app/UnPrincipal.h"
#include "checks/PendenciasDepto.h"
#include "db/ConexaoBanco.h"
#include "update/AutoAtualizacao.h"

namespace melkora::teste {

// The run's state, built before the window that works on it and gone after it.
struct ComExecucao {
    app::Execucao execucao;
};

// The hidden main window with the run it works on, as the entry puts them together.
class JanelaTeste : public ComExecucao, public app::TfrmPrincipal {
public:
    JanelaTeste(platform::Plataforma& plataforma, config::Ambiente ambiente)
        : app::TfrmPrincipal(plataforma, std::move(ambiente), execucao) {}

    // Connects `usuario` as the start-up does, with the environment's credentials.
    void conectar(const std::string& stringConexao, std::int32_t usuario = 0) {
        execucao.sessao = app::ConectarBancoDados(plataforma().ui, ambiente().configuracoes,
                                                  stringConexao, usuario);
    }

    // Reads the configuration and connects as the start-up does, the update context recorded;
    // returns the connection string.
    std::string conectarPelaConfiguracao(std::int32_t usuario = 0) {
        const auto configuracao = app::LerConfiguracao(plataforma().ui, ambiente().pastaPrograma());
        conectar(configuracao.stringConexao(), usuario);
        execucao.contextoAtualizacao = update::RegistrarContextoAtualizacao(
            ambiente().caminhoPrograma, configuracao.iniServidor);
        return configuracao.stringConexao();
    }

    void desconectar() { db::DesconectarBancoDados(execucao.sessao); }

    // The department check on this run's session, adding to its notice or only recording.
    void VerificarPendenciasDepto(bool adicionarMensagem) {
        checks::VerificarPendenciasDepto(*execucao.sessao, execucao.pendencias,
                                         adicionarMensagem ? &execucao.aviso : nullptr);
    }

    // The version check as the start-up runs it, with this run's request (if any).
    void VerificarVersaoSistema() {
        app::VerificarVersaoSistema(plataforma().ui, ambiente(), execucao.contextoAtualizacao,
                                    execucao.pedidoVersao.get(), *execucao.sessao, execucao.aviso);
    }

    db::Sessao* sessao() { return execucao.sessao.get(); }
    checks::Aviso& aviso() { return execucao.aviso; }
    checks::EstadoPendenciasDepto& pendencias() { return execucao.pendencias; }
};

}  // namespace melkora::teste
