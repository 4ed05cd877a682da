#include "platform/Assinatura.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Arquivos.h"
#include "support/ChaveEd25519Teste.h"
#include "support/PastaTemporaria.h"
#include "update/AssinaturaAtualizador.h"

namespace melkora::platform::assinatura {
namespace {

std::string Hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// RFC 8032, section 7.1: signatures made elsewhere verify here.
TEST(AssinaturaWindows, TheRfcVectorsVerify) {
    const struct {
        const char* chave;
        const char* mensagem;
        const char* assinatura;
    } vetores[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto& v : vetores) {
        const std::string chave = Hex(v.chave);
        const std::string mensagem = Hex(v.mensagem);
        std::string assinatura = Hex(v.assinatura);
        EXPECT_TRUE(verificarEd25519(mensagem, assinatura, chave)) << v.chave;
        assinatura[5] ^= 1;
        EXPECT_FALSE(verificarEd25519(mensagem, assinatura, chave)) << v.chave;
        EXPECT_FALSE(verificarEd25519(mensagem + "x", Hex(v.assinatura), chave)) << v.chave;
    }
}

// A program file of some megabytes, as the updater is, with its detached signature.
TEST(AssinaturaWindows, GoodBadAndMissingSignaturesOfALargeFile) {
    teste::ChaveEd25519Teste fabricante;
    teste::ChaveEd25519Teste outro;
    teste::PastaTemporaria pasta;
    std::string programa(3 << 20, '\0');
    for (std::size_t i = 0; i < programa.size(); ++i) {
        programa[i] = static_cast<char>(i * 131 % 251);
    }
    const std::string arquivo = arquivos::juntar(pasta.caminho(), "melkoraAtualizador.exe");
    arquivos::gravarArquivo(arquivo, programa);
    const auto lido = arquivos::lerArquivo(arquivo);
    ASSERT_TRUE(lido);
    const std::string assinatura = fabricante.assinar(programa);
    const auto chaves =
        update::ChavesAtualizador(outro.publicaBase64() + ", " + fabricante.publicaBase64());

    EXPECT_TRUE(verificarEd25519(*lido, assinatura, fabricante.publica()));
    EXPECT_TRUE(update::AssinaturaValida(*lido, assinatura, chaves));
    EXPECT_FALSE(verificarEd25519(*lido, assinatura, outro.publica()));
    std::string alterado = *lido;
    alterado[alterado.size() / 2] ^= 0x20;
    EXPECT_FALSE(update::AssinaturaValida(alterado, assinatura, chaves));
    EXPECT_FALSE(update::AssinaturaValida(*lido, "", chaves));
    EXPECT_FALSE(update::AssinaturaValida(*lido, assinatura.substr(0, 63), chaves));
    EXPECT_FALSE(update::AssinaturaValida(*lido, assinatura, {}));
    EXPECT_FALSE(verificarEd25519(*lido, assinatura, std::string(32, '\0')));
    EXPECT_TRUE(chaveDeOrdemPequena(std::string(32, '\0')));
    EXPECT_FALSE(chaveDeOrdemPequena(fabricante.publica()));
}

}  // namespace
}  // namespace melkora::platform::assinatura
