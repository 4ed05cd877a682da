/*
 * Exercises a check that counts three kinds of NF-e rows and turns each count above zero into a
 * numbered sentence inside one notice item. A test loads rows through Dados, makes a window with
 * ComMonitor, runs the check, then looks at the entries, the next number or the session's state.
 * The check queries the database only when the monitor program is in the program folder. One
 * database serves the whole suite, so a test that changes the schema must put it back.
 */
#include <gtest/gtest.h>

#include <memory>

#include "checks/NFe.h"
#include "support/BancoTeste.h"
#include "support/SessaoConectada.h"

namespace melkora::checks {
namespace {

// This prefix and the two after it each take one parenthesised row; the pieces are joined with
// semicolons into a script.
const std::string kNf =
    "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_ST_NF, DT_EMISSAO) values ";
// The rows below depend on this column order: document, access key, status, response time,
// protocol, cancellation protocol, environment.
const std::string kNfe =
    "insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, QT_MEDIA_RESPOSTA_NFE, "
    "NO_PROTOCOLO_NFE, NO_PROT_CANCEL_NFE, ID_AMBIENTE_NFE) values ";
const std::string kInutil = "insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values ";

// Documents 101 (issued yesterday), 102 (cancelled, state 4, yesterday), 103 (issued today).
const std::string kDocumentos = kNf + "(101, 1, current_date - 1);\n" + kNf +
                                "(102, 4, current_date - 1);\n" + kNf + "(103, 1, current_date);\n";

// Two NF-e without an answer, each beside rows just outside the count.
const std::string kSemResposta =
    kNfe + "(101, 'K1', 204, 0, null, null, 1);\n" +   // counts
    kNfe + "(102, 'K2', 204, 0, '1', null, 1);\n" +    // cancelled without its protocol: counts
    kNfe + "(102, 'K3', 204, 0, null, '9', 1);\n" +    // cancellation answered
    kNfe + "(101, 'K4', 302, 0, null, null, 1);\n" +   // status 302
    kNfe + "(101, 'K5', 100, 0, null, null, 1);\n" +   // authorised
    kNfe + "(101, 'K6', 204, 0, '7', null, 1);\n" +    // has its protocol
    kNfe + "(101, 'K7', 204, -1, null, null, 1);\n" +  // negative response time
    kNfe + "(101, null, 204, 0, null, null, 1);\n" +   // no access key
    kNfe + "(103, 'K8', 204, 0, null, null, 1);\n";    // issued today

// Only the row with a null CD_RESPOSTA counts, so the expected number is 1.
const std::string kInutilizacoes = kInutil + "(1, null);\n" + kInutil + "(2, '102');\n";

// Two NF-e whose document is gone, in environment -262.
const std::string kExcluidas =
    kNfe + "(999, 'K9', 100, 0, 'p', null, -262);\n" +  // counts
    kNfe + "(998, 'KA', 301, 0, 'p', null, -262);\n" +  // counts
    kNfe + "(997, 'KB', 302, 0, 'p', null, -262);\n" +  // 302 is not listed here
    kNfe + "(996, 'KC', 100, 0, 'p', null, 1);\n" +     // other environment
    kNfe + "(995, null, 100, 0, 'p', null, -262);\n" +  // no access key
    kNfe + "(101, 'KD', 100, 0, 'p', null, -262);\n";   // document exists

// The sentences begin with a space because the number found is written directly before them, as in
// 4)Existem 2 NF-e.
const std::string kNaoAutorizadas = " NF-e emitidas e não autorizadas pela Receita Estadual.";
const std::string kInutilizadas =
    " inutilizações de numeração de NF-e sem resposta da Receita Estadual.";
const std::string kRecuperar = " NF-e que foram excluídas e precisam ser recuperadas.";

class VerificarNFe : public ::testing::Test {
protected:
    // The database is created once before the first test and released after the last, so rows stay
    // from one test to the next until Dados deletes them.
    static void SetUpTestSuite() { banco_ = std::make_unique<teste::BancoTeste>(); }
    static void TearDownTestSuite() { banco_.reset(); }

    // Empties the three tables and loads the fixed documents before the given rows, so each call
    // starts from a known state whatever ran earlier.
    static void Dados(const std::string& insercoes) {
        banco_->script(
            "delete from MOV_NFE;\ndelete from MOV_NFE_INUTIL;\ndelete from MOV_NF_COMERCIO;\n" +
            kDocumentos + insercoes);
    }
    // A window whose program folder holds the NF-e monitor (its name in other letter case).
    static std::unique_ptr<teste::SessaoConectada> ComMonitor(std::int32_t numero = 1) {
        auto janela = std::make_unique<teste::SessaoConectada>(*banco_);
        janela->erp.escreverNoPrograma("MELKORAMONITORDANFE.EXE", "");
        // This is the number the next entry will take, so a test can see where numbering starts
        // and whether it moved.
        janela->aviso.definirNumero(numero);
        return janela;
    }

    static std::unique_ptr<teste::BancoTeste> banco_;
};

std::unique_ptr<teste::BancoTeste> VerificarNFe::banco_;

// The sentences share one item, separated by carriage returns, yet each takes its own number:
// starting at 4 they use 4, 5 and 6. The message added afterwards must get 7, which shows that the
// counter was left on the next free number.
TEST_F(VerificarNFe, ThreeEntriesInOneItemWithConsecutiveNumbers) {
    Dados(kSemResposta + kInutilizacoes + kExcluidas);
    auto janela = ComMonitor(4);
    checks::VerificarNFe(*janela->sessao, janela->erp.pastaPrograma(), janela->aviso);
    janela->aviso.AdicionarMensagemSistema("seguinte");

    EXPECT_EQ(janela->entradas(),
              (std::vector<std::string>{"4)Existem 2" + kNaoAutorizadas + "\r5)Existem 1" +
                                            kInutilizadas + "\r6)Existem 2" + kRecuperar,
                                        "7)seguinte"}));
    EXPECT_EQ(janela->sessao->consultaTrabalho, nullptr);
}

// The first two sentences keep their closing carriage return even when nothing follows, while the
// third has none. Numbers go only to sentences that appear: with the first and third alone they
// are 1 and 2, with no gap for the second.
TEST_F(VerificarNFe, EachCountAloneEndsItsItemAsWritten) {
    const struct {
        std::string dados;
        std::string item;
    } casos[] = {
        {kSemResposta, "1)Existem 2" + kNaoAutorizadas + "\r"},
        {kInutilizacoes, "1)Existem 1" + kInutilizadas + "\r"},
        {kExcluidas, "1)Existem 2" + kRecuperar},
        {kSemResposta + kExcluidas, "1)Existem 2" + kNaoAutorizadas + "\r2)Existem 2" + kRecuperar},
    };
    for (const auto& caso : casos) {
        Dados(caso.dados);
        // A new window for each case starts with no entries and number 1, so cases cannot affect
        // each other's numbering.
        auto janela = ComMonitor();
        checks::VerificarNFe(*janela->sessao, janela->erp.pastaPrograma(), janela->aviso);
        EXPECT_EQ(janela->entradas(), std::vector<std::string>{caso.item});
    }
}

TEST_F(VerificarNFe, NothingToReportAddsNothing) {
    // The fixed documents and an answered row give zero for all three counts, so neither an item
    // nor a number may be used.
    Dados(kInutil + "(2, '102');\n");
    auto janela = ComMonitor(3);
    checks::VerificarNFe(*janela->sessao, janela->erp.pastaPrograma(), janela->aviso);
    EXPECT_TRUE(janela->entradas().empty());
    EXPECT_EQ(janela->aviso.numero(), 3);
}

TEST_F(VerificarNFe, WithoutTheMonitorNoStatementRuns) {
    // Databases without the NF-e tables are not touched.
    Dados(kSemResposta);
    // With this table gone, a count that reads it fails, which the second half of the test relies
    // on.
    banco_->executar("drop table MOV_NFE_INUTIL");
    {
        teste::SessaoConectada janela(*banco_);
        // A name that merely begins with the monitor's name is not a match.
        janela.erp.escreverNoPrograma("melkoraMonitorDanfe.exe.bak", "");
        checks::VerificarNFe(*janela.sessao, janela.erp.pastaPrograma(), janela.aviso);
        EXPECT_TRUE(janela.entradas().empty());
        EXPECT_EQ(janela.sessao->sql, "");
        EXPECT_EQ(janela.sessao->consultaTrabalho, nullptr);
    }

    // With the monitor, a failing count adds nothing and takes no number.
    auto janela = ComMonitor();
    // The rows of kSemResposta would make one count 2, yet the exception must leave no partial
    // entry behind.
    EXPECT_THROW(checks::VerificarNFe(*janela->sessao, janela->erp.pastaPrograma(), janela->aviso),
                 fb::Erro);
    EXPECT_TRUE(janela->entradas().empty());
    EXPECT_EQ(janela->aviso.numero(), 1);
    EXPECT_EQ(janela->sessao->consultaTrabalho, nullptr);

    // The next test of the suite clears this table through Dados and would fail without it. The
    // checks above are EXPECT forms, so a failed one does not skip this step.
    banco_->executar(
        "create table MOV_NFE_INUTIL (ID_NFE_INUTIL integer not null primary key, CD_RESPOSTA "
        "varchar(10))");
}

}  // namespace
}  // namespace melkora::checks
