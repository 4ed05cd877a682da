#include "checks/PendenciasDepto.h"

#include <algorithm>
#include <string_view>

#include "app/UnPrincipal.h"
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

}  // namespace melkora::checks

namespace melkora::app {

namespace {

const char* const kTextoPendencias = "Existem novas operações comerciais pendentes em seu Depto.";
const char* const kTextoAjuda =
    "Para mais informações use a opção Consultar PENDÊNCIAS do meu Depto, do menu rápido do "
    "sistema.";

const char* const kCampoAvisar = "ST_AVISAR_PEND_DEPTO";

std::string SqlPendenciasDepto(const std::string& departamentos) {
    return " select mc.id_nf_comercio from mov_nf_comercio mc inner join fix_situacao_orcamento  "
           "fso on (fso.id_situacao_orcamento = mc.id_situacao_orcamento) where "
           "fso.ID_DEPTO_EMPRESA in (" +
           departamentos + ")";
}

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

// The user's warning flag, read anew each time by a statement prepared once per connection.
bool AvisarPendenciasDepto(TfrmPrincipal& frm) {
    fb::Consulta& consulta = frm.ConsultaAvisarPendenciasDepto();
    std::string avisar;
    {
        const CursorAberto cursor(consulta);
        avisar = consulta.texto(kCampoAvisar);
    }
    return avisar == "S" && !frm.it_sListaDepartamentoUsuario.empty();
}

}  // namespace

// Prepared once per connection (the department list does not change during the run) and
// released with it; every tick only runs it.
fb::Consulta& TfrmPrincipal::ConsultaPendenciasDepto() {
    it_sSql = SqlPendenciasDepto(it_sListaDepartamentoUsuario);
    if (!consultaPendenciasDepto_) {
        consultaPendenciasDepto_ = std::make_unique<fb::Consulta>(*IBD_BancoDados);
    }
    if (consultaPendenciasDepto_->sql() != it_sSql) {
        consultaPendenciasDepto_->sql(it_sSql);
    }
    return *consultaPendenciasDepto_;
}

// The flag's lookup, the same statement LerCampoUsuario runs: every tick of every desktop reads
// it, and preparing it each time was a large share of the server's work for the tick, so it is
// prepared once per connection like the department query.
fb::Consulta& TfrmPrincipal::ConsultaAvisarPendenciasDepto() {
    const std::string sql = SqlLerCampoUsuario(kCampoAvisar, it_iUsuario);
    if (!consultaAvisarPendenciasDepto_) {
        consultaAvisarPendenciasDepto_ = std::make_unique<fb::Consulta>(*IBD_BancoDados);
    }
    if (consultaAvisarPendenciasDepto_->sql() != sql) {
        consultaAvisarPendenciasDepto_->sql(sql);
    }
    return *consultaAvisarPendenciasDepto_;
}

void TfrmPrincipal::VerificarPendenciasDepto(bool adicionarMensagem) {
    it_sListaIDOperacaoComercial.clear();
    pendenciasRegistradas_ = false;
    if (!AvisarPendenciasDepto(*this)) {
        pendenciasRegistradas_ = true;
        return;
    }

    fb::Consulta& consulta = ConsultaPendenciasDepto();
    const CursorAberto cursor(consulta);
    if (consulta.fimDados()) {
        pendenciasRegistradas_ = true;
        return;
    }
    for (; !consulta.fimDados(); consulta.proximo()) {
        if (!it_sListaIDOperacaoComercial.empty()) {
            it_sListaIDOperacaoComercial += ";";
        }
        it_sListaIDOperacaoComercial += consulta.texto("id_nf_comercio");
    }
    pendenciasRegistradas_ = true;

    if (adicionarMensagem) {
        it_sMensagem2 = std::to_string(it_iNumeroMensagemSistema) + ")" + kTextoPendencias;
        it_sMensagem3 = kTextoAjuda;
        it_sMensagensSistema.push_back(it_sMensagem1);
        it_sMensagensSistema.push_back(it_sMensagem2);
        it_sMensagensSistema.push_back(it_sMensagem3);
        ++it_iNumeroMensagemSistema;
    }
}

void TfrmPrincipal::MonitorarPendenciasDepto() {
    it_iQtdeNovosDocs = 0;
    if (!AvisarPendenciasDepto(*this)) {
        return;
    }

    {
        // No cursor stays open (and no transaction with it) while the window waits for the user.
        fb::Consulta& consulta = ConsultaPendenciasDepto();
        const CursorAberto cursor(consulta);
        if (consulta.fimDados()) {
            return;
        }
        checks::OperacoesRegistradas registradas(it_sListaIDOperacaoComercial);
        for (; !consulta.fimDados(); consulta.proximo()) {
            if (registradas.registrarSeNova(consulta.texto("id_nf_comercio"))) {
                ++it_iQtdeNovosDocs;
            }
        }
    }
    if (it_iQtdeNovosDocs == 0) {
        return;
    }

    platform::registro::info("vigia: " + std::to_string(it_iQtdeNovosDocs) +
                             " nova(s) operação(ões) pendente(s) no departamento");
    auto& ui = plataforma().ui;
    it_sMensagem1 = "Olá, " + db::ObterNomeAcesso(it_iUsuario, *IBD_BancoDados) + "." + "\r";
    it_sMensagem2 = kTextoPendencias;
    it_sMensagem3 = kTextoAjuda;
    ui.ligarTimer(false);
    ui.mostrarMensagem1(it_sMensagem1 + "\r" + it_sMensagem2 + "\r" + it_sMensagem3);
    if (!IBD_BancoDados) {
        return;  // the exit path ran while the window was open
    }
    // Closed by the exit conditions, or left on a request to end: the program leaves now, before
    // a query that a server gone with the ERP could hold up or fail.
    VerificarEncerramento();
    ui.ligarTimer(true);
    VerificarPendenciasDepto(false);
}

}  // namespace melkora::app
