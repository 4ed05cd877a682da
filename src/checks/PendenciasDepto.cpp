#include "checks/PendenciasDepto.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "db/LeituraCampos.h"
#include "db/LeiturasErp.h"
#include "platform/Registro.h"

namespace melkora::checks {

OperacoesRegistradas::OperacoesRegistradas(std::string& lista) : lista_(lista) {
    ids_.reserve(static_cast<std::size_t>(std::count(lista_.begin(), lista_.end(), ';')) + 1);
    std::string_view resto = lista_;
    while (!resto.empty()) {
        const auto fim = resto.find(';');
        if (fim != 0) {
            ids_.emplace(resto.substr(0, fim));
        }
        resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
    }
}

bool OperacoesRegistradas::registrarSeNova(const std::string& id) {
    if (!ids_.insert(id).second) {
        return false;
    }
    lista_ += ';';
    lista_ += id;
    return true;
}

std::string SqlPendenciasDepto(const std::string& departamentos) {
    return " select mc.id_nf_comercio from mov_nf_comercio mc inner join fix_situacao_orcamento  "
           "fso on (fso.id_situacao_orcamento = mc.id_situacao_orcamento) where "
           "fso.ID_DEPTO_EMPRESA in (" +
           departamentos + ")";
}

namespace {

const char* const kTextoPendencias = "Existem novas operações comerciais pendentes em seu Depto.";
const char* const kTextoAjuda =
    "Para mais informações use a opção Consultar PENDÊNCIAS do meu Depto, do menu rápido do "
    "sistema.";

const char* const kCampoAvisar = "ST_AVISAR_PEND_DEPTO";

// Closes the cursor however the reading ends, so the default transaction is committed: the
// statement itself stays prepared for the next tick.
class CursorAberto {
public:
    explicit CursorAberto(fb::Consulta& consulta) : consulta_(consulta) { consulta_.abrir(); }
    ~CursorAberto() {
        try {
            consulta_.fechar();
        } catch (const fb::Erro&) {
            // The reading's own error, if any, is the one that travels.
        }
    }
    CursorAberto(const CursorAberto&) = delete;
    CursorAberto& operator=(const CursorAberto&) = delete;

private:
    fb::Consulta& consulta_;
};

// The user's warning flag, read anew each time by a statement prepared once per connection:
// every tick of every desktop reads it, and preparing it each time was a large share of the
// server's work for the tick. Its cursor is left open in `cursor` until the caller is done with
// the department query, so that both run in one transaction, committed once.
bool AvisarPendenciasDepto(db::Sessao& sessao, std::optional<CursorAberto>& cursor) {
    fb::Consulta& consulta = sessao.consultaAvisarPendenciasDepto(
        db::SqlLerCampoUsuario(kCampoAvisar, sessao.usuario()));
    cursor.emplace(consulta);
    return consulta.texto(kCampoAvisar) == "S" && !sessao.departamentos.empty();
}

// Prepared once per connection (the department list does not change during the run) and
// released with it; every tick only runs it.
fb::Consulta& ConsultaPendenciasDepto(db::Sessao& sessao) {
    sessao.sql = SqlPendenciasDepto(sessao.departamentos);
    return sessao.consultaPendenciasDepto(sessao.sql);
}

}  // namespace

void VerificarPendenciasDepto(db::Sessao& sessao, EstadoPendenciasDepto& estado, Aviso* aviso) {
    estado.operacoes.clear();
    estado.registradas = false;
    {
        std::optional<CursorAberto> cursorAviso;
        if (!AvisarPendenciasDepto(sessao, cursorAviso)) {
            estado.registradas = true;
            return;
        }
        fb::Consulta& consulta = ConsultaPendenciasDepto(sessao);
        const CursorAberto cursor(consulta);
        if (consulta.fimDados()) {
            estado.registradas = true;
            return;
        }
        for (; !consulta.fimDados(); consulta.proximo()) {
            if (!estado.operacoes.empty()) {
                estado.operacoes += ";";
            }
            estado.operacoes += consulta.texto("id_nf_comercio");
        }
        estado.registradas = true;
    }

    if (aviso != nullptr) {
        estado.mensagem2 = std::to_string(aviso->numero()) + ")" + kTextoPendencias;
        estado.mensagem3 = kTextoAjuda;
        aviso->adicionarItem(estado.mensagem1);
        aviso->adicionarItem(estado.mensagem2);
        aviso->adicionarItem(estado.mensagem3, 1);
    }
}

bool ProcurarNovasPendenciasDepto(db::Sessao& sessao, EstadoPendenciasDepto& estado) {
    estado.novas = 0;
    {
        // No cursor stays open (and no transaction with it) while the window waits for the user.
        std::optional<CursorAberto> cursorAviso;
        if (!AvisarPendenciasDepto(sessao, cursorAviso)) {
            return false;
        }
        fb::Consulta& consulta = ConsultaPendenciasDepto(sessao);
        const CursorAberto cursor(consulta);
        if (consulta.fimDados()) {
            return false;
        }
        OperacoesRegistradas registradas(estado.operacoes);
        for (; !consulta.fimDados(); consulta.proximo()) {
            if (registradas.registrarSeNova(consulta.texto("id_nf_comercio"))) {
                ++estado.novas;
            }
        }
    }
    if (estado.novas == 0) {
        return false;
    }
    platform::registro::info("vigia: " + std::to_string(estado.novas) +
                             " nova(s) operação(ões) pendente(s) no departamento");
    estado.mensagem1 =
        "Olá, " + db::ObterNomeAcesso(sessao.usuario(), sessao.conexao()) + "." + "\r";
    estado.mensagem2 = kTextoPendencias;
    estado.mensagem3 = kTextoAjuda;
    return true;
}

std::string TextoJanelaPendenciasDepto(const EstadoPendenciasDepto& estado) {
    return estado.mensagem1 + "\r" + estado.mensagem2 + "\r" + estado.mensagem3;
}

}  // namespace melkora::checks
