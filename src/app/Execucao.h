#pragma once

#include <memory>

#include "checks/Aviso.h"
#include "checks/PendenciasDepto.h"
#include "db/Sessao.h"
#include "update/ContextoAtualizacao.h"
#include "update/PedidoVersao.h"

namespace melkora::app {

// What one run holds from the start-up to its end; the entry owns it, the start-up fills it
// and the watch works on it.
struct Execucao {
    // Null before the connection and once the exit path ran.
    std::unique_ptr<db::Sessao> sessao;
    checks::Aviso aviso;
    checks::EstadoPendenciasDepto pendencias;
    // Recorded right after the connection; read by the update steps.
    update::ContextoAtualizacao contextoAtualizacao;
    // The version request of this start-up, from its first step to the version check. Last,
    // so that it goes (and its threads are joined) before the session.
    std::unique_ptr<update::PedidoVersaoErp> pedidoVersao;
};

}  // namespace melkora::app
