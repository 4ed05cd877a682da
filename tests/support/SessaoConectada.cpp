/*
 * Opens the session on the test database through the fake platform's interface, then starts the
 * notice.
 */
#include "support/SessaoConectada.h"

#include "db/ConexaoBanco.h"

namespace melkora::teste {

SessaoConectada::SessaoConectada(const BancoTeste& banco, std::int32_t usuario) {
    sessao = std::make_unique<db::Sessao>(
        db::ConectarBancoDados(falsa.ui, banco.nome(), banco.parametros()), usuario);
    aviso.iniciar("");
}

}  // namespace melkora::teste
