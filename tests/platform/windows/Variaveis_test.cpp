/*
 * Exercises environment lookup and the settings loaded on top of it, both expected to yield UTF-8.
 * Variables are put in place by scoped VariavelAmbiente objects, so their order and lifetime
 * decide what each lookup or load sees.
 */
#include "platform/Variaveis.h"

#include <gtest/gtest.h>

#include "config/Configuracoes.h"
#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"
#include "support/VariavelAmbiente.h"

namespace melkora::platform {
namespace {

using teste::VariavelAmbiente;

TEST(VariaveisWindows, ValuesComeAsUtf8) {
    {
        VariavelAmbiente v("MELKORA_TESTE_VALOR", "senha çã € 中");
        EXPECT_EQ(variaveis::ler("MELKORA_TESTE_VALOR"), "senha çã € 中");
        // Windows ignores case in variable names, so this spelling must find the same value.
        EXPECT_EQ(variaveis::ler("melkora_teste_valor"), "senha çã € 中");
    }
    // The guard's scope has closed; an absent variable gives an empty optional, not an empty
    // string.
    EXPECT_FALSE(variaveis::ler("MELKORA_TESTE_VALOR").has_value());
    VariavelAmbiente longa("MELKORA_TESTE_LONGA", std::string(5000, 'x').c_str());
    EXPECT_EQ(variaveis::ler("MELKORA_TESTE_LONGA"), std::string(5000, 'x'));
}

// The settings: the environment first, then melkoraAssistente.conf beside the program, in a
// folder whose name has accents (the file written on Windows, in Windows-1252).
TEST(VariaveisWindows, SettingsFromTheEnvironmentThenTheFileBesideTheProgram) {
    teste::PastaTemporaria raiz;
    const std::string pasta = raiz.criarPasta("Programa Ação");
    // The escapes \xE3 and \xE9 are the single Windows-1252 bytes of ã and é, so loading must
    // convert them to UTF-8.
    arquivos::gravarArquivo(arquivos::juntar(pasta, "MELKORAASSISTENTE.CONF"),
                            "[Assistente]\r\nUsuarioBanco=jo\xE3o\r\nSenhaBanco=s\xE9nha\r\n"
                            "HostSite=site.exemplo\r\n");
    VariavelAmbiente usuario("MELKORA_DB_USER", nullptr);
    VariavelAmbiente senha("MELKORA_DB_PASSWORD", nullptr);
    VariavelAmbiente host("MELKORA_HOST_SITE", "outro.exemplo");
    const auto c = config::Configuracoes::carregar(pasta);
    EXPECT_EQ(c.usuarioBanco, "joão");
    EXPECT_EQ(c.senhaBanco, "sénha");
    EXPECT_EQ(c.hostSite, "outro.exemplo");
    // Declared after the first load, so only the second sees it override the file.
    VariavelAmbiente senhaAcentuada("MELKORA_DB_PASSWORD", "çenha");
    EXPECT_EQ(config::Configuracoes::carregar(pasta).senhaBanco, "çenha");
}

}  // namespace
}  // namespace melkora::platform
