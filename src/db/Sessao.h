#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/firebird/Banco.h"

namespace melkora::db {

// The run's hold on the ERP database: the connection with its default transaction, the user
// it runs for, the user's departments, and the statements the watch keeps prepared between
// ticks (released with the connection).
class Sessao {
public:
    Sessao(std::unique_ptr<fb::Conexao> conexao, std::int32_t usuario);
    ~Sessao();
    Sessao(const Sessao&) = delete;
    Sessao& operator=(const Sessao&) = delete;

    fb::Conexao& conexao() { return *conexao_; }
    fb::Transacao& transacao() { return conexao_->transacaoPadrao(); }
    std::int32_t usuario() const { return usuario_; }

    // Comma list of the user's department ids.
    std::string departamentos;

    // The working query of the check that runs (null between checks) and the last statement a
    // check composed.
    std::unique_ptr<fb::Consulta> consultaTrabalho;
    std::string sql;

    // The watch's two statements, each prepared on first use with `texto` and again only when
    // the text changes.
    fb::Consulta& consultaPendenciasDepto(const std::string& texto);
    fb::Consulta& consultaAvisarPendenciasDepto(const std::string& texto);

    // Releases the statements and closes the connection; nothing once closed.
    void fechar();

private:
    std::unique_ptr<fb::Conexao> conexao_;
    std::int32_t usuario_;
    std::unique_ptr<fb::Consulta> pendenciasDepto_;
    std::unique_ptr<fb::Consulta> avisarPendenciasDepto_;
};

}  // namespace melkora::db
