#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Execucao.h"
#include "checks/Aviso.h"
#include "config/Ambiente.h"
#include "config/Configuracao.h"
#include "db/Sessao.h"
#include "platform/Plataforma.h"
#include "update/ContextoAtualizacao.h"
#include "update/PedidoVersao.h"

namespace melkora::app {

// The user id of the command line, in decimal; anything else throws std::invalid_argument with
// the usual conversion message.
std::int32_t ConverterUsuario(const std::string& texto);

// The user id: the first argument when there is one, else 0.
std::int32_t UsuarioDaLinhaComando(const std::vector<std::string>& argumentos);

// The ERP's INI files read. Without the server INI shows "Não foi encontrado o arquivo de
// inicialização" and throws ProgramaEncerrado.
config::ConfiguracaoErp LerConfiguracao(platform::Ui& ui, const std::string& pastaPrograma);

// The session of `usuario` on the ERP database, with the configured credentials. On failure
// the message is shown and ProgramaEncerrado thrown.
std::unique_ptr<db::Sessao> ConectarBancoDados(platform::Ui& ui,
                                               const config::Configuracoes& configuracoes,
                                               const std::string& stringConexao,
                                               std::int32_t usuario);

// The request for the ERP version's file, its https probe started at once; null when no site
// is set.
std::unique_ptr<update::PedidoVersaoErp> IniciarPedidoVersao(
    const config::Configuracoes& configuracoes);

// Gives the request the database's ERP version, so that its file is asked for; false when the
// version cannot be read yet.
bool PedirVersaoErp(update::PedidoVersaoErp& pedido, fb::Conexao& conexao);

// Refreshes the user's product access; a failure is told in a box and the start-up goes on.
void AtualizarProdutosUsuario(platform::Plataforma& plataforma, db::Sessao& sessao);

// Removes the last run's notice file, giving the viewer that may hold it two seconds.
void ApagarArquivoMensagens(platform::Plataforma& plataforma, const std::string& caminho);

// The ERP version check of the notice: the entry when the site publishes another version.
// Throws ProgramaEncerrado(0) when the program was asked to end during the wait.
void VerificarVersaoSistema(platform::Ui& ui, const config::Ambiente& ambiente,
                            const update::ContextoAtualizacao& contexto,
                            update::PedidoVersaoErp* pedido, db::Sessao& sessao,
                            checks::Aviso& aviso);

// The start-up sequence, from the command line's user to the watch's timer; fills `execucao`.
// `verificarEncerramento` runs between the steps and throws ProgramaEncerrado when the
// program was asked to end. A fatal step throws ProgramaEncerrado; any other error leaves.
void ExecutarInicio(platform::Plataforma& plataforma, const config::Ambiente& ambiente,
                    Execucao& execucao, const std::function<void()>& verificarEncerramento);

}  // namespace melkora::app
