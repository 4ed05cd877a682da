#pragma once

#include <functional>

#include "config/Configuracoes.h"
#include "platform/firebird/Banco.h"
#include "update/ContextoAtualizacao.h"
#include "update/PedidoVersao.h"

namespace melkora::update {

// True when the site publishes a version of the ERP other than the database's. False without
// a site. With a request started earlier that was given the version (and not consumed yet)
// its answer is waited for, asking `desistir`; otherwise the version is read and asked for now.
bool VerificarVersaoSistema(const config::Configuracoes& configuracoes,
                            const ContextoAtualizacao& contexto, PedidoVersaoErp* pedido,
                            fb::Conexao& conexao, const std::function<bool()>& desistir);

}  // namespace melkora::update
