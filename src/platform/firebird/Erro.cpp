/*
 * Keeps a client error's message together with its ISC codes and decides from both whether the
 * attachment is lost; a match in either one is enough.
 */
#include "platform/firebird/Erro.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/firebird/CodigosIsc.h"

namespace melkora::fb {

Erro::Erro(const std::string& mensagem, std::vector<std::intptr_t> codigos, std::string classe)
    : std::runtime_error(mensagem), codigos_(std::move(codigos)), classe_(std::move(classe)) {}

bool Erro::contem(std::intptr_t codigo) const {
    return std::find(codigos_.begin(), codigos_.end(), codigo) != codigos_.end();
}

bool Erro::conexaoPerdida() const {
    const std::string_view mensagem = what();
    for (std::string_view trecho : {"Unable to complete network request to host",
                                    "Error reading data", "unprepared dynamic SQL"}) {
        if (mensagem.find(trecho) != std::string_view::npos) {
            return true;
        }
    }
    namespace c = codigos;
    // The whole status vector is searched, not just the main code, so a network error listed
    // behind a more general one still counts.
    for (std::intptr_t codigo :
         {c::kErroRede, c::kErroLeituraRede, c::kErroEscritaRede, c::kConexaoPerdida,
          c::kConexaoInterrompida, c::kConexaoEncerrada, c::kBancoEncerrado}) {
        if (contem(codigo)) {
            return true;
        }
    }
    return false;
}

}  // namespace melkora::fb
