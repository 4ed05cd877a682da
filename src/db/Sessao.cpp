/*
 * Owns the database connection and the statements built on it, creating the watch's two on demand
 * and releasing them all before the connection closes.
 */
#include "db/Sessao.h"

namespace melkora::db {

namespace {

fb::Consulta& Preparada(std::unique_ptr<fb::Consulta>& consulta, fb::Conexao& conexao,
                        const std::string& texto) {
    if (!consulta) {
        consulta = std::make_unique<fb::Consulta>(conexao);
    }
    if (consulta->sql() != texto) {
        consulta->sql(texto);
    }
    return *consulta;
}

}  // namespace

Sessao::Sessao(std::unique_ptr<fb::Conexao> conexao, std::int32_t usuario)
    : conexao_(std::move(conexao)), usuario_(usuario) {}

// Without this call, consultaTrabalho would outlive the connection: members are destroyed in
// reverse order of declaration, and it is declared before conexao_.
Sessao::~Sessao() {
    fechar();
}

fb::Consulta& Sessao::consultaPendenciasDepto(const std::string& texto) {
    return Preparada(pendenciasDepto_, *conexao_, texto);
}

fb::Consulta& Sessao::consultaAvisarPendenciasDepto(const std::string& texto) {
    return Preparada(avisarPendenciasDepto_, *conexao_, texto);
}

void Sessao::fechar() {
    consultaTrabalho.reset();
    pendenciasDepto_.reset();
    avisarPendenciasDepto_.reset();
    // The connection object stays after closing; conectado() is what makes a repeated call do
    // nothing.
    if (conexao_ && conexao_->conectado()) {
        conexao_->fechar();
    }
}

}  // namespace melkora::db
