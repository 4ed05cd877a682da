#pragma once

#include <string>

namespace melkora::config {

// The program's own settings: environment variables first, then [Assistente] of
// "melkoraAssistente.conf" in the program's folder (name found ignoring letter case), then the
// defaults. An empty variable or key counts as not given.
struct Configuracoes {
    std::string usuarioBanco = "sysdba";
    std::string senhaBanco;              // never shown or logged
    std::string hostSite;                // empty: no site, nothing is asked of one
    std::string chavesAtualizador;       // Ed25519 keys of the ".sig" check (Linux)
    std::string assinantesAtualizador;   // signer thumbprints of the Authenticode check (Windows)
    std::string certificadosCA;          // empty: the system's
    std::string nivelRegistro = "info";  // erro, aviso, info or detalhe
    std::string pastaRegistro;           // empty: the user's state folder

    static Configuracoes carregar(const std::string& pastaPrograma);
};

}  // namespace melkora::config
