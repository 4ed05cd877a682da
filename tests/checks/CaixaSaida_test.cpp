#include <gtest/gtest.h>

#include <filesystem>

#include "checks/EmailsPendentes.h"
#include "support/PastaTemporaria.h"

namespace melkora::checks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

// An even second, as the file-date format keeps them.
const sys_seconds kAgora = sys_days{year{2026} / December / 14} + 10h + 30min;

void Datar(const std::string& caminho, system_clock::time_point quando) {
    fs::last_write_time(caminho, fs::file_time_type::clock::from_sys(quando));
}

TEST(CaixaSaida, AgeStrictlyOverOneHourAtTwoSecondGrain) {
    const struct {
        system_clock::duration idade;
        bool conta;
    } casos[] = {
        {59min, false},      {61min, true},  {1h, false},  // exactly one hour
        {1h + 1s, true},                      // odd second: taken as the even second before it
        {1h - 1s, false},                     // odd second: lands on the limit, not past it
        {1h - 500ms, false},                  // within the limit's two seconds
        {1h + 500ms, true},                   // a fraction past the limit
        {1h + 2s, true},     {-5min, false},  // written "in the future" (clock skew)
        {24h * 400, true},
    };
    for (const auto& caso : casos) {
        teste::PastaTemporaria pasta;
        Datar(pasta.escrever("m.cfe", "x"), kAgora - caso.idade);
        EXPECT_EQ(ContarEmailsParados(pasta.caminho(), kAgora), caso.conta ? 1 : 0)
            << duration_cast<milliseconds>(caso.idade).count() << " ms";
    }
}

TEST(CaixaSaida, OnlyVisibleCfeFilesCount) {
    teste::PastaTemporaria pasta;
    const auto antigo = kAgora - 2h;
    for (const char* nome : {"a.cfe", "B.CFE", "c.Cfe", "d.eml", "e.cfe.bak", "cfe", ".oculto.cfe",
                             "\xff\xfe-nome-invalido.cfe"}) {
        Datar(pasta.escrever(nome, "x"), antigo);
    }
    fs::create_directory(pasta / "pasta.cfe");
    Datar(pasta.escrever("sub/dentro.cfe", "x"), antigo);
    fs::create_symlink(pasta / "nao-existe", pasta / "quebrado.cfe");

    // a, B, c and the name that is not UTF-8
    EXPECT_EQ(ContarEmailsParados(pasta.caminho(), kAgora), 4);
}

TEST(CaixaSaida, MissingOrEmptyFolderCountsNothing) {
    teste::PastaTemporaria pasta;
    EXPECT_EQ(ContarEmailsParados(pasta.caminho(), kAgora), 0);
    EXPECT_EQ(ContarEmailsParados(pasta / "nao-existe", kAgora), 0);
}

TEST(CaixaSaida, OutboxUnderTheEmailFolder) {
    teste::PastaTemporaria raiz;
    const std::string emails = raiz.criarPasta("Emails");
    // Not there yet: the path under the value as given.
    EXPECT_EQ(PastaCaixaSaida(emails), emails + "/Caixa de Saída");

    const std::string caixa = raiz.criarPasta("Emails/caixa de saída");
    for (const std::string& valor : {emails, emails + "/", emails + "\\"}) {
        EXPECT_EQ(PastaCaixaSaida(valor), caixa) << valor;
    }
    EXPECT_EQ(PastaCaixaSaida(""), "/Caixa de Saída");
    EXPECT_EQ(PastaCaixaSaida("/"), "/Caixa de Saída");
}

}  // namespace
}  // namespace melkora::checks
