/*
 * Counts the message files that have stayed in the outbox for over an hour and adds one entry when
 * there are some. The user's flags are tested first, then the folder is read from the parameters
 * and located, and only an existing folder is listed. The age test works on a caller-supplied
 * time, so the result depends on the files and that argument, not on a clock read here.
 */
#include "checks/EmailsPendentes.h"

#include "checks/ConsultaTrabalho.h"
#include "checks/Formatos.h"
#include "platform/Arquivos.h"
#include "platform/Texto.h"

namespace melkora::checks {

namespace arquivos = platform::arquivos;
namespace chr = std::chrono;

std::string PastaCaixaSaida(const std::string& pastaEmail) {
    std::string pasta = pastaEmail;
    // Just one trailing separator is removed, so "C:\mail\" and "C:\mail" lead to the same search.
    if (!pasta.empty() && (pasta.back() == '\\' || pasta.back() == '/')) {
        pasta.pop_back();
    }
    // An empty value names the folder at the root, as on Windows it names the drive's root.
    return arquivos::localizar(pasta.empty() ? arquivos::juntar("", "") : pasta, "Caixa de Saída");
}

std::int64_t ContarEmailsParados(const std::string& pasta, chr::system_clock::time_point agora) {
    const auto limite = agora - chr::hours{1};
    std::int64_t quantidade = 0;
    for (const std::string& nome : arquivos::listarArquivos(pasta)) {
        if (nome.front() == '.' || !platform::texto::terminaComSemCaixa(nome, ".cfe")) {
            continue;
        }
        const auto data = arquivos::dataModificacao(arquivos::juntar(pasta, nome));
        if (!data) {
            continue;  // sent and removed by the e-mail monitor since the listing
        }
        // The file-date format keeps even seconds only.
        const auto segundos = chr::floor<chr::seconds>(*data).time_since_epoch().count();
        // Rounds down to an even second: 7 becomes 6. The added 2 keeps the remainder non-negative
        // for times before 1970, so -3 becomes -4 and not -2.
        const chr::sys_seconds gravado{chr::seconds{segundos - ((segundos % 2) + 2) % 2}};
        // The comparison is strict, so a rounded time exactly one hour old is not counted yet.
        // Rounding down can make a file count up to two seconds early.
        if (limite > gravado) {
            ++quantidade;
        }
    }
    return quantidade;
}

void VerificarEmailsPendentes(db::Sessao& sessao, chr::system_clock::time_point agora,
                              const platform::Regional& regional, Aviso& aviso) {
    ConsultaTrabalho consulta(sessao);
    // This is a reference to the working query, so both flags must be read before the folder query
    // below replaces the result. Either flag is enough.
    const auto& usuario = consulta.abrir(
        " select su.id_usuario, su.ST_FATURAMENTO, su.ST_COMERCIAL from sis_usuario su where "
        "su.id_usuario = " +
        std::to_string(sessao.usuario()));
    if (usuario.texto("ST_FATURAMENTO") != "S" && usuario.texto("ST_COMERCIAL") != "S") {
        return;
    }
    const std::string pastaEmail =
        consulta.abrir(" select NM_PASTA_EMAIL from tab_parametro where id_parametro = 1")
            .texto("NM_PASTA_EMAIL");
    const std::string caixaSaida = PastaCaixaSaida(pastaEmail);
    // A missing outbox ends the check without an entry or an error.
    if (!platform::arquivos::pastaExiste(caixaSaida)) {
        return;
    }
    const std::int64_t quantidade = ContarEmailsParados(caixaSaida, agora);
    if (quantidade > 0) {
        aviso.AdicionarMensagemSistema(
            "Existem " + FormatarQuantidade(quantidade, regional) +
            " e-mails pendentes de envio, que estão parados na caixa de saída do Monitor de "
            "E-mail.");
    }
}

}  // namespace melkora::checks
