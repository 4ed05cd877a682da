#include "update/AssinaturaAtualizador.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChaveEd25519Teste.h"

namespace melkora::update {
namespace {

TEST(ChavesAtualizador, OnlyWellFormedKeysOfThirtyTwoBytes) {
    teste::ChaveEd25519Teste a;
    teste::ChaveEd25519Teste b;
    const std::string a64 = a.publicaBase64();
    const std::string b64 = b.publicaBase64();
    const std::string curta = teste::CodificarBase64(std::string(31, 'k'));
    const std::string longa = teste::CodificarBase64(std::string(33, 'k'));
    std::string semEnchimento = a64;
    semEnchimento.pop_back();

    const struct {
        std::string configuracao;
        std::vector<std::string> chaves;
    } casos[] = {
        {"", {}},
        {a64, {a.publica()}},
        {"  " + a64 + "\t,\t" + b64 + " \r\n", {a.publica(), b.publica()}},
        {",," + b64 + ",", {b.publica()}},
        {curta + "," + longa + "," + a64, {a.publica()}},
        {semEnchimento, {}},
        {a64.substr(0, 10) + " " + a64.substr(10), {}},
        {"!" + a64.substr(1), {}},
        {a.publica(), {}},  // raw bytes, not base64
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(ChavesAtualizador(caso.configuracao), caso.chaves) << caso.configuracao;
    }
}

TEST(DecodificarBase64, StrictForm) {
    EXPECT_EQ(DecodificarBase64("AA=="), std::string(1, '\0'));
    EXPECT_EQ(DecodificarBase64("bWVs"), "mel");
    EXPECT_EQ(DecodificarBase64(""), "");
    for (const char* ruim : {"AB==", "AAB=", "AA=A", "A===", "AA", "====", "bW Vs", "bWV\n"}) {
        EXPECT_EQ(DecodificarBase64(ruim), std::nullopt) << ruim;
    }
}

TEST(ChavesAtualizador, ASignatureVerifiesWithAnyListedKey) {
    teste::ChaveEd25519Teste a;
    teste::ChaveEd25519Teste b;
    const std::string dados = "melkoraAtualizador";
    const auto chaves = ChavesAtualizador(a.publicaBase64() + "," + b.publicaBase64());
    EXPECT_TRUE(AssinaturaValida(dados, a.assinar(dados), chaves));
    EXPECT_TRUE(AssinaturaValida(dados, b.assinar(dados), chaves));
    EXPECT_FALSE(AssinaturaValida(dados, teste::ChaveEd25519Teste().assinar(dados), chaves));
    EXPECT_FALSE(AssinaturaValida(dados, a.assinar(dados), {}));
}

}  // namespace
}  // namespace melkora::update
