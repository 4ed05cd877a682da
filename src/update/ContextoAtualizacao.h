#pragma once

#include <string>

namespace melkora::update {

// The update context: recorded once, right after the connection opened, and read by the
// self-update, the upkeep and the ERP version check.
struct ContextoAtualizacao {
    std::string sNomeAplicativo;   // file name of the running program
    std::string sPastaAplicativo;  // its folder, without a trailing separator
    std::string sPastaAtualizacao;
    std::string sPastaAtualizacaoParametro;  // blanks written as "§"
    std::string sPastaAplicativoParametro;   // blanks written as "§"
};

}  // namespace melkora::update
