#pragma once

#include <string>

namespace melkora::config {

// The program's own settings: environment variables first, then [Assistente] of
// "melkoraAssistente.conf" in the program's folder, then the defaults.
struct Configuracoes {
    std::string usuarioBanco = "sysdba";
    std::string senhaBanco;  // never shown or logged
    std::string hostSite = "site.invalid";
    std::string chavesAtualizador;
    std::string certificadosCA;

    static Configuracoes carregar(const std::string& pastaPrograma);
};

}  // namespace melkora::config
