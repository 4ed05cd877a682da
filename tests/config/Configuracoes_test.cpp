/*
 * Checks where each setting of the program gets its value: an environment variable, then the
 * Assistente section of melkoraAssistente.conf in the program folder, then a built-in default. The
 * table kAjustes drives most tests, which loop over its rows and read the matching member of the
 * loaded Configuracoes. Each test first clears the variables, since one set on the machine would
 * override the file and the defaults.
 */
#include "config/Configuracoes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ini.h"
#include "support/ArquivosIncomuns.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::config {
namespace {

using teste::PastaTemporaria;
using teste::VariavelAmbiente;

// Ties a setting's variable and file key to its member and default. The pointer to member lets one
// loop check them all through `c.*a.campo`. A setting without a row here is neither cleared from
// the environment nor covered by the loops.
struct Ajuste {
    const char* variavel;
    const char* chave;
    std::string Configuracoes::*campo;
    std::string padrao;
};

const Ajuste kAjustes[] = {
    {"MELKORA_DB_USER", "UsuarioBanco", &Configuracoes::usuarioBanco, "sysdba"},
    {"MELKORA_DB_PASSWORD", "SenhaBanco", &Configuracoes::senhaBanco, ""},
    {"MELKORA_HOST_SITE", "HostSite", &Configuracoes::hostSite, ""},
    {"MELKORA_UPDATE_KEYS", "ChavesAtualizador", &Configuracoes::chavesAtualizador, ""},
    {"MELKORA_UPDATE_SIGNERS", "AssinantesAtualizador", &Configuracoes::assinantesAtualizador, ""},
    {"MELKORA_CA_BUNDLE", "CertificadosCA", &Configuracoes::certificadosCA, ""},
};

// Clears the variables of the outside world for the test's life.
std::vector<std::unique_ptr<VariavelAmbiente>> limparAmbiente() {
    std::vector<std::unique_ptr<VariavelAmbiente>> variaveis;
    for (const Ajuste& a : kAjustes) {
        variaveis.push_back(std::make_unique<VariavelAmbiente>(a.variavel, nullptr));
    }
    // The caller must keep the result in a variable; if it were dropped, the clearing would end
    // before the test began.
    return variaveis;
}

TEST(Configuracoes, SemArquivoNemVariavelValemOsPadroes) {
    auto limpo = limparAmbiente();
    PastaTemporaria pasta;
    // The second folder does not exist, which must count the same as a folder without the file.
    for (const std::string& programa : {pasta.caminho(), pasta / "falta"}) {
        const Configuracoes c = Configuracoes::carregar(programa);
        for (const Ajuste& a : kAjustes) {
            EXPECT_EQ(c.*a.campo, a.padrao) << a.chave;
        }
    }
}

// Only a regular file within the INI limit is read: a named pipe does not hold the start, and
// a device, a socket or an oversized file leave the defaults.
TEST(Configuracoes, ArquivoQueNaoSeLeDeixaOsPadroes) {
    auto limpo = limparAmbiente();
    PastaTemporaria pasta;
    const std::string arquivo = pasta / "melkoraAssistente.conf";
    const std::string conteudo = "[Assistente]\nUsuarioBanco=ERP\nHostSite=127.0.0.1\n";
    const auto verificarPadroes = [&] {
        Configuracoes c;
        EXPECT_FALSE(
            teste::Bloqueou(arquivo, [&] { c = Configuracoes::carregar(pasta.caminho()); }));
        for (const Ajuste& a : kAjustes) {
            EXPECT_EQ(c.*a.campo, a.padrao) << a.chave;
        }
    };
    for (const auto& especial : teste::ArquivosIncomuns()) {
        SCOPED_TRACE(especial.nome);
        // Clears what the previous round left, even if that was a folder.
        std::filesystem::remove_all(arquivo);
        especial.criar(arquivo);
        verificarPadroes();
    }
    std::filesystem::remove_all(arquivo);
    teste::EscreverEsparso(arquivo, conteudo, platform::kLimiteArquivoIni + 1);
    verificarPadroes();
    // The same content at exactly the limit is read, so the defaults one byte above it come from
    // the size alone.
    teste::EscreverEsparso(arquivo, conteudo, platform::kLimiteArquivoIni);
    EXPECT_EQ(Configuracoes::carregar(pasta.caminho()).usuarioBanco, "ERP");
}

// For each setting: the variable beats the file, the file beats the default, an empty
// variable or key counts as not given.
TEST(Configuracoes, VariavelDepoisArquivoDepoisPadrao) {
    auto limpo = limparAmbiente();
    for (const Ajuste& a : kAjustes) {
        SCOPED_TRACE(a.chave);
        PastaTemporaria pasta;
        const std::string chaveMisturada = std::string(a.chave) + " ";
        // Packs the tolerated variations into one file: file name and section in another letter
        // case, a tab before the key, a blank after it, quotes and blanks around the value. The
        // same key under "[Outra]" comes first and must be ignored.
        pasta.escrever("MelkoraAssistente.CONF", "[Outra]\n" + std::string(a.chave) +
                                                     "=errado\n[assistente]\n\t" + chaveMisturada +
                                                     "= \"do arquivo\" \r\n");
        {
            VariavelAmbiente v(a.variavel, "da variavel");
            EXPECT_EQ(Configuracoes::carregar(pasta.caminho()).*a.campo, "da variavel");
        }
        {
            VariavelAmbiente v(a.variavel, "");
            EXPECT_EQ(Configuracoes::carregar(pasta.caminho()).*a.campo, "do arquivo");
        }
        // The inner variables are gone here, so the file's value counts with the variable unset as
        // well as empty.
        EXPECT_EQ(Configuracoes::carregar(pasta.caminho()).*a.campo, "do arquivo");

        // Replaces the file with one whose key is present but empty; the user name, for example,
        // goes back to "sysdba".
        pasta.escrever("MelkoraAssistente.CONF", "[Assistente]\n" + std::string(a.chave) + "=\n");
        EXPECT_EQ(Configuracoes::carregar(pasta.caminho()).*a.campo, a.padrao);
    }
}

TEST(Configuracoes, CadaAjusteLeSuaPropriaChave) {
    auto limpo = limparAmbiente();
    PastaTemporaria pasta;
    // The password holds a semicolon and both kinds of quote: none of them may cut or strip a
    // value that is not enclosed in quotes.
    pasta.escrever("melkoraAssistente.conf",
                   "[Assistente]\nUsuarioBanco=ERP\nSenhaBanco=s;e\"nh'a\nHostSite=127.0.0.1:8080\n"
                   "ChavesAtualizador=AAAA, BBBB\nCertificadosCA=/etc/ca.pem\n");
    // Overrides one key only; the others must still come from the file.
    VariavelAmbiente host("MELKORA_HOST_SITE", "localhost");
    const Configuracoes c = Configuracoes::carregar(pasta.caminho());
    EXPECT_EQ(c.usuarioBanco, "ERP");
    EXPECT_EQ(c.senhaBanco, "s;e\"nh'a");
    EXPECT_EQ(c.hostSite, "localhost");
    EXPECT_EQ(c.chavesAtualizador, "AAAA, BBBB");
    EXPECT_EQ(c.certificadosCA, "/etc/ca.pem");
}

}  // namespace
}  // namespace melkora::config
