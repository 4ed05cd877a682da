/*
 * Runs the platform's two signature checks: the code-signature check on the test program's own
 * file, and the detached Ed25519 check on bytes held in memory. The second test signs a text with
 * a fresh key and first shows that text, signature and public key verify together. A table then
 * spoils that accepted set, so a refusal can be put down to what the row changed.
 */
#include "platform/Assinatura.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

#include "support/ChaveEd25519Teste.h"

namespace melkora::platform::assinatura {
namespace {

// Linux has no trust check of its own for program files: its downloads are checked by the
// detached Ed25519 signature, and the code-signature check trusts nothing.
TEST(Assinatura, LinuxChecksTheDetachedSignature) {
    EXPECT_EQ(verificacaoDoSistema(), Verificacao::Ed25519);
    // /proc/self/exe is the running test program, a file that exists, so the refusal is not due to
    // a missing path.
    const ResultadoCodigo r = verificarAssinaturaCodigo("/proc/self/exe");
    EXPECT_FALSE(r.confiavel);
    EXPECT_EQ(r.impressaoDigital, "");
}

TEST(Assinatura, OnlyTheSignersKeyOverTheSameBytesVerifies) {
    teste::ChaveEd25519Teste signatario;
    teste::ChaveEd25519Teste outro;
    // The s suffix keeps the zero byte and the text after it. The byte altered below comes after
    // that zero, so a check that ended at the zero could not tell the altered text from the signed
    // one.
    const std::string dados = "conteúdo do atualizador\0com zero"s;
    const std::string assinatura = signatario.assinar(dados);
    // Ends the test on a wrong size, because assinaturaAlterada[10] below indexes the string
    // without a range check.
    ASSERT_EQ(assinatura.size(), kTamanhoAssinaturaEd25519);

    EXPECT_TRUE(verificarEd25519(dados, assinatura, signatario.publica()));

    std::string alterada = dados;
    alterada.back() ^= 1;
    std::string assinaturaAlterada = assinatura;
    assinaturaAlterada[10] ^= 0x40;
    std::string ordemOito =
        "\x26\xe8\x95\x8f\xc2\xb2\x27\xb0\x45\xc3\xf4\x89\xf2\xef\x98\xf0\xd5\xdf\xac\x05\xd3"
        "\xc6\x33\x39\xb1\x38\x02\x88\x6d\x53\xfc\x05"s;
    struct Caso {
        const char* nome;
        std::string dados, assinatura, chave;
    };
    const Caso casos[] = {
        {"other bytes", alterada, assinatura, signatario.publica()},
        {"bytes cut short", dados.substr(0, dados.size() - 1), assinatura, signatario.publica()},
        {"other key", dados, assinatura, outro.publica()},
        {"altered signature", dados, assinaturaAlterada, signatario.publica()},
        {"empty signature", dados, "", signatario.publica()},
        {"signature one byte short", dados, assinatura.substr(0, 63), signatario.publica()},
        {"signature one byte long", dados, assinatura + "x", signatario.publica()},
        {"key of the wrong length", dados, assinatura, signatario.publica().substr(1)},
        {"empty key", dados, assinatura, ""},
        // Keys of small order accept made-up signatures; they are refused.
        {"all-zero signature and key", dados, std::string(64, '\0'), std::string(32, '\0')},
        {"all-zero signature, key of order 8", dados, std::string(64, '\0'), ordemOito},
    };
    for (const Caso& caso : casos) {
        EXPECT_FALSE(verificarEd25519(caso.dados, caso.assinatura, caso.chave)) << caso.nome;
    }
}

}  // namespace
}  // namespace melkora::platform::assinatura
