/*
 * Loads the program's settings, resolving each one separately through ler, so one value may come
 * from the environment while its neighbour comes from the file or the defaults. The file is loaded
 * once and serves all the lookups.
 */
#include "config/Configuracoes.h"

#include "platform/Arquivos.h"
#include "platform/Ini.h"
#include "platform/Variaveis.h"

namespace melkora::config {

namespace {

constexpr const char* kArquivo = "melkoraAssistente.conf";
constexpr const char* kSecao = "Assistente";

// The environment variable, else the key of the file, else the default; an empty value counts
// as not given.
std::string ler(const platform::ArquivoIni& ini, const char* variavel, const char* chave,
                const std::string& padrao) {
    // An empty variable falls through to the file, so it cannot be used to blank a value given
    // there.
    if (auto valor = platform::variaveis::ler(variavel); valor && !valor->empty()) {
        return *valor;
    }
    std::string valor = ini.ler(kSecao, chave);
    return valor.empty() ? padrao : valor;
}

}  // namespace

Configuracoes Configuracoes::carregar(const std::string& pastaPrograma) {
    const auto ini =
        platform::ArquivoIni::carregar(platform::arquivos::localizar(pastaPrograma, kArquivo));
    // An untouched instance supplies the defaults of the member initialisers: with no variable and
    // no key, usuarioBanco stays "sysdba".
    Configuracoes padrao;
    Configuracoes c;
    // A field added to the struct needs its own line here, or it keeps its default whatever the
    // environment and the file say.
    c.usuarioBanco = ler(ini, "MELKORA_DB_USER", "UsuarioBanco", padrao.usuarioBanco);
    c.senhaBanco = ler(ini, "MELKORA_DB_PASSWORD", "SenhaBanco", padrao.senhaBanco);
    c.hostSite = ler(ini, "MELKORA_HOST_SITE", "HostSite", padrao.hostSite);
    c.chavesAtualizador =
        ler(ini, "MELKORA_UPDATE_KEYS", "ChavesAtualizador", padrao.chavesAtualizador);
    c.assinantesAtualizador =
        ler(ini, "MELKORA_UPDATE_SIGNERS", "AssinantesAtualizador", padrao.assinantesAtualizador);
    c.certificadosCA = ler(ini, "MELKORA_CA_BUNDLE", "CertificadosCA", padrao.certificadosCA);
    c.nivelRegistro = ler(ini, "MELKORA_LOG_LEVEL", "NivelRegistro", padrao.nivelRegistro);
    c.pastaRegistro = ler(ini, "MELKORA_LOG_DIR", "PastaRegistro", padrao.pastaRegistro);
    return c;
}

}  // namespace melkora::config
