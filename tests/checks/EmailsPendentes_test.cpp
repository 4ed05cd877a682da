/*
 * Checks the stale e-mail notice from end to end: the user's flags decide whether it applies, the
 * parameter gives the folder, and old files in its outbox are counted into one entry. Each test
 * gets a new temporary folder, while the database is shared by the suite. SetUp therefore fills
 * the outbox and points the parameter at it before each test, and Verificar runs the check at a
 * fixed instant.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "checks/EmailsPendentes.h"
#include "support/BancoTeste.h"
#include "support/PastaTemporaria.h"
#include "support/SessaoConectada.h"

namespace melkora::checks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

const sys_seconds kAgora = sys_days{year{2026} / December / 14} + 10h;
// Text after the count; the leading space separates it from the number.
const std::string kTexto =
    " e-mails pendentes de envio, que estão parados na caixa de saída do Monitor de E-mail.";

// Stamps the file relative to kAgora, so its age does not depend on when the test runs.
void Escrever(const teste::PastaTemporaria& pasta, const std::string& nome,
              system_clock::duration idade) {
    fs::last_write_time(pasta.escrever(nome, "x"),
                        fs::file_time_type::clock::from_sys(kAgora - idade));
}

class EmailsPendentes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        banco_ = std::make_unique<teste::BancoTeste>();
        banco_->script(
            "insert into SIS_USUARIO (ID_USUARIO, ST_FATURAMENTO, ST_COMERCIAL) values (1, 'S', "
            "'N');\n"
            "insert into SIS_USUARIO (ID_USUARIO, ST_FATURAMENTO, ST_COMERCIAL) values (2, 'N', "
            "'S');\n"
            "insert into SIS_USUARIO (ID_USUARIO, ST_FATURAMENTO, ST_COMERCIAL) values (3, 's', "
            "'s');\n"
            "insert into SIS_USUARIO (ID_USUARIO) values (4);\n"
            "insert into TAB_PARAMETRO (ID_PARAMETRO) values (1);\n");
    }
    static void TearDownTestSuite() { banco_.reset(); }

    // Only a.cfe and b.CFE count: c.cfe is a minute short of the one-hour limit and d.eml has
    // another extension. That is the 2 expected by the tests below.
    void SetUp() override {
        Escrever(emails, "Caixa de Saída/a.cfe", 2h);
        Escrever(emails, "Caixa de Saída/b.CFE", 61min);
        Escrever(emails, "Caixa de Saída/c.cfe", 59min);
        Escrever(emails, "Caixa de Saída/d.eml", 2h);
        PastaEmail("'" + emails.caminho() + "'");
    }

    // Expects SQL text with its quotes, and changes only an existing row.
    static void PastaEmail(const std::string& valor) {
        banco_->executar("update TAB_PARAMETRO set NM_PASTA_EMAIL = " + valor);
    }
    static std::vector<std::string> Verificar(std::int32_t usuario) {
        teste::SessaoConectada janela(*banco_, usuario);
        // The fake clock must show the same instant used to date the files, or the ages would be
        // wrong.
        janela.falsa.relogio.instante = kAgora;
        VerificarEmailsPendentes(*janela.sessao, janela.falsa.relogio.agora(),
                                 janela.falsa.plataforma.regional, janela.aviso);
        EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
        return janela.entradas();
    }

    static std::unique_ptr<teste::BancoTeste> banco_;
    teste::PastaTemporaria emails;
};

std::unique_ptr<teste::BancoTeste> EmailsPendentes::banco_;

TEST_F(EmailsPendentes, BillingOrCommercialUsersOnly) {
    // Either flag is enough, but only as a capital 'S'. User 3 has both in lowercase, user 4 has
    // neither set, and 99 has no row.
    const struct {
        std::int32_t usuario;
        bool entrada;
    } casos[] = {{1, true}, {2, true}, {3, false}, {4, false}, {99, false}};
    for (const auto& caso : casos) {
        EXPECT_EQ(Verificar(caso.usuario), caso.entrada
                                               ? std::vector<std::string>{"1)Existem 2" + kTexto}
                                               : std::vector<std::string>{})
            << caso.usuario;
    }
}

TEST_F(EmailsPendentes, OutboxPathFromTheParameter) {
    const struct {
        std::string valor;
        bool entrada;
    } casos[] = {
        {"'" + emails.caminho() + "'", true},
        {"'" + emails.caminho() + "/'", true},
        {"'" + emails.caminho() + "\\'", true},
        {"'" + emails.caminho() + "/nao-existe'", false},
        {"null", false},  // the root's "Caixa de Saída"
    };
    // A trailing slash or backslash leads to the same outbox, while a folder that does not exist
    // gives no entry instead of an error.
    for (const auto& caso : casos) {
        PastaEmail(caso.valor);
        EXPECT_EQ(Verificar(1).size(), caso.entrada ? 1u : 0u) << caso.valor;
    }
    banco_->executar("delete from TAB_PARAMETRO");
    EXPECT_TRUE(Verificar(1).empty());
    // Puts the row back because SetUp only updates it; without one, later tests would have no
    // folder to read.
    banco_->executar("insert into TAB_PARAMETRO (ID_PARAMETRO) values (1)");
}

TEST_F(EmailsPendentes, ManyStaleFilesWithTheThousandsSeparator) {
    for (int i = 0; i < 1500; ++i) {
        Escrever(emails, "Caixa de Saída/m" + std::to_string(i) + ".cfe", 3h);
    }
    // The 1500 new files join the two from SetUp, giving 1502, printed with a point for the
    // thousands.
    EXPECT_EQ(Verificar(2), std::vector<std::string>{"1)Existem 1.502" + kTexto});
}

}  // namespace
}  // namespace melkora::checks
