#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/firebird/Banco.h"
#include "support/BancoTeste.h"

namespace melkora::fb {
namespace {

// The tests' embedded engines keep their locks out of the machine's server's folder, so a test
// that hangs or is killed mid-attach cannot leave the server refusing attaches.
TEST(PastaTravas, EmbeddedEnginesOfTheTestsLockInAFolderOfTheirOwn) {
    const char* variavel = std::getenv("FIREBIRD_LOCK");
    ASSERT_NE(variavel, nullptr);
    const std::filesystem::path pasta = std::filesystem::canonical(variavel);
    EXPECT_NE(pasta, std::filesystem::path("/tmp/firebird"));

    teste::BancoTeste banco;
    Conexao conexao(carregarCliente());
    conexao.conectar(banco.nome(), banco.parametros());
    int travas = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code erro;
        const std::filesystem::path alvo = std::filesystem::read_symlink(fd.path(), erro);
        if (erro || alvo.filename().string().rfind("fb", 0) != 0) {
            continue;
        }
        ++travas;
        EXPECT_EQ(alvo.parent_path(), pasta) << alvo;
    }
    EXPECT_GT(travas, 0);
}

}  // namespace
}  // namespace melkora::fb
