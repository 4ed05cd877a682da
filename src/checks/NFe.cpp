/*
 * Runs three invoice counts and joins the positive ones into one multi-entry item, provided the
 * monitor's executable is in the program folder. Numbers are taken from a local copy of the
 * notice's counter, and the notice itself is touched once, after the last count. An exception from
 * a query therefore leaves it as it was.
 */
#include "checks/NFe.h"

#include "checks/ConsultaTrabalho.h"
#include "platform/Arquivos.h"

namespace melkora::checks {

void VerificarNFe(db::Sessao& sessao, const std::string& pastaPrograma, Aviso& aviso) {
    ConsultaTrabalho consulta(sessao);
    if (!platform::arquivos::arquivoExiste(
            platform::arquivos::localizar(pastaPrograma, "melkoraMonitorDanfe.exe"))) {
        return;
    }
    struct Contagem {
        const char* sql;
        // Goes right after the count, hence the leading space. The "\r" that ends the first two
        // texts breaks the line before a following entry.
        const char* mensagem;
    };
    // In the first query, rows with id_st_nf 4 are tested on no_prot_cancel_nfe and those with
    // another value on no_protocolo_nfe. The third uses a left join and keeps the rows whose
    // mov_nf_comercio record no longer exists. The order here is the order of the entries.
    static const Contagem kContagens[] = {
        {" select count(*) as qtde from mov_nfe nfe inner join mov_nf_comercio mc on "
         "(mc.id_nf_comercio = nfe.id_nf_comercio) where nfe.cd_chave_acesso_nfe is not null and "
         "mc.dt_emissao < current_date and nfe.cd_st_nfe not in (100, 110, 205, 301, 302) and "
         "nfe.qt_media_resposta_nfe >= 0 and (((mc.id_st_nf <> 4) and (nfe.no_protocolo_nfe is "
         "null)) or ((mc.id_st_nf = 4) and (nfe.no_prot_cancel_nfe is null)))",
         " NF-e emitidas e não autorizadas pela Receita Estadual.\r"},
        {" select count(*) as qtde from mov_nfe_inutil a where a.cd_resposta is null",
         " inutilizações de numeração de NF-e sem resposta da Receita Estadual.\r"},
        {" select count(*) as qtde from mov_nfe nfe left join mov_nf_comercio mc on "
         "(mc.id_nf_comercio = nfe.id_nf_comercio) where nfe.cd_chave_acesso_nfe is not null and "
         "nfe.cd_st_nfe in (100, 110, 205, 301) and mc.id_nf_comercio is null and "
         "nfe.ID_AMBIENTE_NFE = -262",
         " NF-e que foram excluídas e precisam ser recuperadas."},
    };
    // Up to three numbered entries in one item. The item and the numbers it takes are kept
    // only when every count succeeded, so an error never leaves a gap in the numbering.
    std::string item;
    std::int32_t numero = aviso.numero();
    for (const auto& contagem : kContagens) {
        auto& resultado = consulta.abrir(contagem.sql);
        // A zero count takes no number: starting at 4 with counts 7, 0 and 2, the entries are
        // numbered 4 and 5.
        if (resultado.inteiro("qtde") > 0) {
            item += std::to_string(numero) + ")" + "Existem " + resultado.texto("qtde") +
                    contagem.mensagem;
            ++numero;
        }
    }
    if (!item.empty()) {
        // The difference is how many entries were written, 2 in that example, so the notice can
        // move its counter past them.
        aviso.adicionarItem(std::move(item), numero - aviso.numero());
    }
}

}  // namespace melkora::checks
