/*
 * Checks how the updater's two settings are read, public keys in base64 and signer thumbprints in
 * hexadecimal, and what each list then accepts. Both are comma-separated texts in which bad items
 * are dropped and good ones keep their order. The parsed keys go on to AssinaturaValida, while
 * AssinanteAceito gets the raw setting, since it has to tell an empty list from one whose items
 * are all bad.
 */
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
    // 31, 32 and 33 bytes all encode to 44 base64 characters, so the length of the text cannot
    // tell these keys apart; the decoded byte count has to.
    const std::string curta = teste::CodificarBase64(std::string(31, 'k'));
    const std::string longa = teste::CodificarBase64(std::string(33, 'k'));
    std::string semEnchimento = a64;
    // 32 bytes leave a single '=' at the end, and this drops it.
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
    // B stands for the bits 000001, so AB== and AAB= carry a 1 among the bits that padding
    // discards; accepting them would give one value several spellings.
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
    // The temporary makes a third key pair that is not in the list, so its signature, good under
    // its own key, is refused.
    EXPECT_FALSE(AssinaturaValida(dados, teste::ChaveEd25519Teste().assinar(dados), chaves));
    EXPECT_FALSE(AssinaturaValida(dados, a.assinar(dados), {}));
}

const std::string kImpressao = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kOutra = std::string(64, 'A');

TEST(AssinantesAtualizador, SixtyFourHexDigitsWithCaseBlanksAndColonsIgnored) {
    std::string comDoisPontos;
    for (std::size_t i = 0; i < kImpressao.size(); i += 2) {
        // Gives 01:23:45 and so on, with a colon before each pair but the first.
        comDoisPontos += (i > 0 ? ":" : "") + kImpressao.substr(i, 2);
    }
    std::string minusculas = kImpressao;
    for (char& c : minusculas) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // itens counts the non-blank items whether or not they parse: a 63-digit item yields no
    // thumbprint but still counts as 1.
    const struct {
        std::string configuracao;
        std::vector<std::string> impressoes;
        std::size_t itens;
    } casos[] = {
        {"", {}, 0},
        {" , ,", {}, 0},
        {kImpressao, {kImpressao}, 1},
        {minusculas, {kImpressao}, 1},
        {" " + comDoisPontos + " ,\t" + kOutra + "\r\n", {kImpressao, kOutra}, 2},
        {kImpressao.substr(0, 32) + " " + kImpressao.substr(32), {kImpressao}, 1},
        {kImpressao.substr(1), {}, 1},      // 63 digits
        {kImpressao + "0", {}, 1},          // 65
        {kImpressao.substr(0, 40), {}, 1},  // a SHA-1 thumbprint
        {"G" + kImpressao.substr(1) + "," + kOutra, {kOutra}, 2},
        {kImpressao + "-", {}, 1},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(AssinantesAtualizador(caso.configuracao), caso.impressoes) << caso.configuracao;
        EXPECT_EQ(ItensConfiguracao(caso.configuracao), caso.itens) << caso.configuracao;
    }
}

// An empty list takes any signer the system trusts; a list takes only its own, and a list of
// items that are no thumbprint takes none (never any signer).
TEST(AssinantesAtualizador, ASetListTakesOnlyItsOwnSigners) {
    // An empty thumbprint passes while no list is set, and is refused once the list holds kOutra.
    const struct {
        std::string impressao;
        std::string configuracao;
        bool aceito;
    } casos[] = {
        {kImpressao, "", true},
        {kImpressao, " ", true},
        {"", "", true},
        {kImpressao, kOutra, false},
        {kImpressao, kOutra + "," + kImpressao, true},
        {kImpressao, "0123", false},
        {"", kOutra, false},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(AssinanteAceito(caso.impressao, caso.configuracao), caso.aceito)
            << caso.impressao << " / " << caso.configuracao;
    }
}

}  // namespace
}  // namespace melkora::update
