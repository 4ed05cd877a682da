/*
 * Runs the program's self-update against a fresh fake installation, a test site and a test
 * database, and checks how it ends, what it shows, what it starts and which files it leaves.
 * RegistrarContextoAtualizacao turns the program and ini paths into folders and parameters, and
 * AtualizarAssistente works from them: it fetches and verifies a missing updater, prepares the
 * version columns, compares the times of the program and its copy, and hands over to the updater
 * when they differ. The tests steer it through file times, the configured keys and the site's
 * answers, which must be set before the run.
 */
#include "update/AutoAtualizacao.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Registro.h"
#include "platform/Shell.h"
#include "support/BancoTeste.h"
#include "support/ChaveEd25519Teste.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"
#include "support/ServidorMudo.h"
#include "support/VariavelAmbiente.h"
#include "update/AssinaturaAtualizador.h"
#include "update/Site.h"

namespace melkora::update {
namespace {

using namespace std::chrono_literals;
namespace arquivos = platform::arquivos;
using teste::MensagemMostrada;
using teste::RespostaTeste;

// Already percent-encoded, as it is matched against the request target; the signature is expected
// at this same path with .sig added.
const std::string kCaminhoAtualizador =
    "/update/Atualizacao/melkora%20Vuzuvov/melkoraAtualizador.exe";
// The same bytes are signed, served and later compared with the file on disk, so a change here
// reaches all three together.
const std::string kConteudoAtualizador = "#!/bin/sh\necho atualizador baixado\n";

// Sets a file's modification time to a second count and nanoseconds since the epoch.
void definirHora(const std::string& caminho, std::int64_t segundos, long nanos = 0) {
    // The first entry is the access time and the second the modification time; both get the same
    // value. A failed ASSERT leaves this helper only, so the calling test goes on with the failure
    // recorded.
    const timespec tempos[2] = {{segundos, nanos}, {segundos, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, caminho.c_str(), tempos, 0), 0) << caminho;
}

// File times are compared in steps of two seconds, and an even value opens such a step: kInstante
// + 1.9 s still counts as equal, while kInstante - 2 s falls in the step before.
constexpr std::int64_t kInstante = 1'800'000'000;  // an even second

// What the update folder holds besides the program's copy and the updater, sorted: what a
// download left behind.
std::vector<std::string> sobras(const std::string& pasta) {
    std::vector<std::string> nomes;
    // A missing folder counts as one without leftovers, since directory_iterator would throw on it
    // and some cases remove the folder on purpose.
    if (!std::filesystem::is_directory(pasta)) {
        return nomes;
    }
    for (const auto& e : std::filesystem::directory_iterator(pasta)) {
        const std::string nome = e.path().filename().string();
        // The comparison is exact, so a copy under another name or letter case is reported as a
        // leftover.
        if (nome != "melkoraAssistente" && nome != "melkoraAtualizador.exe") {
            nomes.push_back(nome);
        }
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

TEST(RegistrarContextoAtualizacao, UpdateFolderBesideTheServerIniFolder) {
    teste::PastaTemporaria pasta;
    pasta.criarPasta("ERP/update");  // found ignoring letter case
    config::Ambiente ambiente;
    ambiente.caminhoPrograma = pasta / "Program Files/melkora Zazivid/melkoraAssistente.exe";

    struct Caso {
        std::string ini, pastaAtualizacao;
    };
    // The update folder is a sibling of the folder that holds the ini: two names are cut from the
    // path and Update is added with the separator found at that place, which may be a slash or a
    // backslash. A folder that exists keeps its own spelling, as ERP/update does, and an ini
    // directly under the root stays at the root.
    const Caso casos[] = {
        {"/srv/Dados/Servidor/config.ini", "/srv/Dados/Update"},
        {"/srv/Dados do ERP/Servidor/config.ini", "/srv/Dados do ERP/Update"},
        {"C:\\Dados\\Servidor\\config.ini", "C:\\Dados\\Update"},
        {"/srv/Dados\\Servidor/config.ini", "/srv/Dados\\Update"},
        {pasta / "ERP/Servidor/config.ini", pasta / "ERP/update"},
        {"/config.ini", "/Update"},
    };
    for (const Caso& caso : casos) {
        const ContextoAtualizacao c =
            RegistrarContextoAtualizacao(ambiente.caminhoPrograma, caso.ini);
        EXPECT_EQ(c.sPastaAtualizacao, caso.pastaAtualizacao) << caso.ini;
    }

    const ContextoAtualizacao c = RegistrarContextoAtualizacao(
        ambiente.caminhoPrograma, "/srv/Dados do ERP/Servidor/config.ini");
    EXPECT_EQ(c.sNomeAplicativo, "melkoraAssistente.exe");
    EXPECT_EQ(c.sPastaAplicativo, pasta / "Program Files/melkora Zazivid");
    // Blanks become § in the parameter forms only, while sPastaAtualizacao keeps the real path.
    // The parameter text is split at blanks later, so a blank left in a folder would break it into
    // two arguments.
    EXPECT_EQ(c.sPastaAtualizacaoParametro, "/srv/Dados\u00A7do\u00A7ERP/Update");
    EXPECT_EQ(c.sPastaAplicativoParametro, pasta / "Program\u00A7Files/melkora\u00A7Zazivid");
    EXPECT_EQ(ParametrosAtualizador(c), "@F1 @M/srv/Dados\u00A7do\u00A7ERP/Update @E" +
                                            c.sPastaAplicativoParametro +
                                            " @AmelkoraAssistente.exe");
}

TEST(RegistrarContextoAtualizacao, ARelativeIniPathWithoutFoldersUsesTheWorkingFolder) {
    const ContextoAtualizacao c = RegistrarContextoAtualizacao("", "config.ini");
    // The ini's folder is then the working folder itself, so Update lies beside it, not inside it.
    const std::string atual = std::filesystem::current_path().string();
    EXPECT_EQ(c.sPastaAtualizacao, arquivos::pastaDe(atual) + "/Update");
}

TEST(DividirEmBrancos, SplitsAtRunsOfBlanksOnly) {
    // The double blank and the one at the end give no empty items, but the blank inside the
    // program name does split it. The § is left as it is, for the receiver to turn back.
    EXPECT_EQ(
        DividirEmBrancos("@F1 @M/a\u00A7b @E/c @Amelkora  Assistente.exe "),
        (std::vector<std::string>{"@F1", "@M/a\u00A7b", "@E/c", "@Amelkora", "Assistente.exe"}));
    // A tab is no separator here, unlike in the key and thumbprint settings, where tabs around
    // items are dropped.
    EXPECT_EQ(DividirEmBrancos("a\tb"), std::vector<std::string>{"a\tb"});
}

// What the self-check asks before it says that a missing updater would be fetched: only a key
// that the download's own check would take.
TEST(AlgumAtualizadorAceito, OnlyWithAKeyTheDownloadCheckTakes) {
    const teste::ChaveEd25519Teste chave;
    // AAAA is well-formed base64 but decodes to three bytes, so it shows that an item must have
    // the length of a key and not merely decode.
    const std::vector<std::pair<std::string, bool>> casos = {
        {"", false},
        {" AAAA , ,", false},
        {chave.publicaBase64(), true},
        {" AAAA ,\r\n" + chave.publicaBase64() + "\r\n", true},
    };
    for (const auto& [chaves, aceito] : casos) {
        SCOPED_TRACE(chaves);
        config::Configuracoes configuracoes;
        configuracoes.chavesAtualizador = chaves;
        EXPECT_EQ(AlgumAtualizadorAceito(configuracoes), aceito);
        // Ties the answer to the parser that reads the keys: if the two drifted apart, the
        // self-check could promise a fetch that has no usable key.
        EXPECT_EQ(!ChavesAtualizador(chaves).empty(), aceito);
    }
}

TEST(DataArquivoTexto, LocalTimeCutToTwoSecondsInTheRegionalForm) {
    // POSIX zone strings count hours west of UTC as positive, so BRT3 means UTC-3. With the zone
    // fixed, the expected texts do not depend on the machine.
    teste::VariavelAmbiente fuso("TZ", "BRT3");  // three hours west of UTC, no summer time
    teste::PastaTemporaria pasta;
    const std::string arquivo = pasta.escrever("a.exe", "x");
    const platform::Regional regional = platform::Regional::brasileiro();

    // 2027-01-15 15:45:27.9 UTC
    definirHora(arquivo, 1'800'027'927, 900'000'000);
    // 15:45:27.9 UTC is 12:45:27.9 local; the fraction goes first and the odd second 27 is cut
    // down to 26.
    EXPECT_EQ(DataArquivoTexto(regional, arquivo), "15/01/2027 12:45:26");
    // 03:00:01 UTC is 00:00:01 local, cut to midnight: the time is left out.
    definirHora(arquivo, 1'800'000'000 - 1'800'000'000 % 86400 + 3 * 3600 + 1);
    // 1'800'000'000 % 86400 is 28800, that is 08:00, so the subtraction gives midnight UTC, and 3
    // h 1 s more is 00:00:01 local time. Cut to an even second it is exactly midnight.
    EXPECT_EQ(DataArquivoTexto(regional, arquivo), "15/01/2027");

    platform::Regional outro;
    outro.formatoDataCurta = "%Y-%m-%d";
    // A format without seconds shows that the text follows the given Regional and is not fixed to
    // the Brazilian form.
    outro.formatoHoraLonga = "%Hh%M";
    definirHora(arquivo, 1'800'027'927);
    EXPECT_EQ(DataArquivoTexto(outro, arquivo), "2027-01-15 12h45");

    // A file that does not exist gives an empty text and no exception.
    EXPECT_EQ(DataArquivoTexto(regional, pasta / "nao-existe.exe"), "");
}

// What the self-update leaves behind.
enum class Fim { Retornou, Encerrado, ProcessoEncerrado };

// Names the one message a run is expected to show; mensagensEsperadas turns it into the full text,
// title and icon.
enum class Aviso { Nenhum, Desenvolvedor, Download, CopiaAusente, AtualizadorAusente };

// Google Test builds a new fixture for each TEST_F, so the database, the connection and both key
// pairs last for one test and are shared by its table rows. What a row changes in files, site or
// fakes lives in Caso instead and goes with it.
class AutoAtualizacao : public testing::Test {
protected:
    // The members are built before this body runs, so banco already has a name and parameters to
    // connect with.
    AutoAtualizacao() { conexao.conectar(banco.nome(), banco.parametros()); }

    // A fresh installation and fakes for each case; the database is shared.
    struct Caso {
        teste::InstalacaoErp erp;
        teste::PlataformaFalsa falsa;
        // Built from erp, so it has to stay declared after it. It is a copy that a case may change
        // before the run, as with hostSite or the keys.
        config::Ambiente ambiente = erp.ambiente();

        std::string pastaAtualizacao() const { return erp.pastaAtualizacao(); }
        std::string atualizador() const {
            return erp.pastaAtualizacao() + "/melkoraAtualizador.exe";
        }
        std::string copia() const { return erp.pastaAtualizacao() + "/melkoraAssistente"; }
        // Answers both requests of a fetch with status 200. The signature is passed in separately
        // so that a case can pair good bytes with a bad signature.
        void servirAtualizador(const std::string& conteudo, const std::string& assinatura) {
            erp.site.responder(kCaminhoAtualizador, RespostaTeste::comStatus(200, conteudo));
            erp.site.responder(kCaminhoAtualizador + ".sig",
                               RespostaTeste::comStatus(200, assinatura));
        }
    };

    // Runs the whole procedure once and reduces its outcome to a Fim. Only ProgramaEncerrado is
    // caught: another exception, such as the std::system_error of a folder that cannot be made,
    // passes through to the test.
    Fim executar(Caso& caso, int modo = 1) {
        const ContextoAtualizacao contexto =
            RegistrarContextoAtualizacao(caso.ambiente.caminhoPrograma, caso.erp.iniServidor());
        try {
            AtualizarAssistente(caso.falsa.plataforma, caso.ambiente.configuracoes, contexto,
                                conexao, modo);
        } catch (const ProgramaEncerrado& fim) {
            // Both ways of ending arrive as the same exception. An exit code recorded by the fake
            // shell means that the process itself was told to end, which is the hand-over to the
            // updater; without one, the start was given up after an error message.
            if (caso.falsa.shell.codigoEncerramento) {
                EXPECT_EQ(fim.codigo(), 0);
                return Fim::ProcessoEncerrado;
            }
            return Fim::Encerrado;
        }
        return Fim::Retornou;
    }

    bool temColunasVersao() {
        // Asks Firebird's system table of columns, where a column has one row per table, so the
        // count is 1 or 0. VERSAO_ERP stands for both columns, which tirarColunasVersao drops
        // together.
        fb::Consulta consulta(conexao);
        consulta.sql(
            "select count(*) as N from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
            "'TAB_PARAMETRO' and RDB$FIELD_NAME = 'VERSAO_ERP'");
        consulta.abrir();
        return consulta.inteiro("N") == 1;
    }

    void tirarColunasVersao() {
        // Dropping a column that is not there is an error in Firebird, and after a run that ended
        // early there is nothing to drop.
        if (temColunasVersao()) {
            banco.executar("alter table TAB_PARAMETRO drop VERSAO_ERP, drop SCRIPT_RODADO");
        }
    }

    // The texts are compared whole, so the folder names come from the case, whose temporary paths
    // differ from run to run. Download has no icon, while the other messages carry the warning
    // icon.
    static std::vector<MensagemMostrada> mensagensEsperadas(Aviso aviso, const Caso& caso) {
        const std::string pasta = caso.pastaAtualizacao();
        switch (aviso) {
            case Aviso::Nenhum:
                return {};
            case Aviso::Desenvolvedor:
                return {{"O aplicativo melkoraAssistente não será atualizado. A pasta " +
                             caso.erp.pastaPrograma() + " está com o arquivo DebugarTarvel.tmp",
                         "Aviso do Sistema", platform::Icone::Aviso}};
            case Aviso::Download:
                return {
                    {"Não foi possível baixar o aplicativo para atualização inicial do seu "
                     "sistema. Tente novamente mais tarde ou entre em contato com o suporte "
                     "técnico da melkora.",
                     "Aviso do Sistema", platform::Icone::Nenhum}};
            case Aviso::CopiaAusente:
                return {
                    {"Falha na atualização do aplicativo. Não foi encontrado o arquivo "
                     "melkoraAssistente na pasta " +
                         pasta + ".\rO Sistema será finalizado.",
                     "Aviso do Sistema", platform::Icone::Aviso}};
            case Aviso::AtualizadorAusente:
                return {
                    {"Falha na atualização do aplicativo. Não foi encontrado o arquivo "
                     "melkoraAtualizador.exe na pasta " +
                         pasta + ".\rO Sistema será finalizado.",
                     "Aviso do Sistema", platform::Icone::Aviso}};
        }
        // Reached only by a value outside the enumerators, and needed so that the function returns
        // on that path too.
        return {};
    }

    teste::BancoTeste banco;
    // Declared after banco, so it is destroyed first and the connection is gone before the test
    // database object is.
    fb::Conexao conexao{fb::carregarCliente()};
    teste::ChaveEd25519Teste chave;
    // A real key pair that is normally left out of the setting: its signatures are well formed and
    // fail only because the key is not listed.
    teste::ChaveEd25519Teste outraChave;
};

TEST_F(AutoAtualizacao, EveryPathOfTheProcedure) {
    const std::string assinaturaBoa = chave.assinar(kConteudoAtualizador);
    // One start of the program: preparar changes the fresh installation, and the other fields say
    // what must hold afterwards. camposPreparados tells whether the run got as far as adding the
    // version columns, and atualizadorNoFim whether a regular updater is there at the end. modo
    // comes last with a default, so that most rows can leave it out.
    struct Linha {
        const char* nome;
        std::function<void(Caso&)> preparar;
        Fim fim;
        Aviso aviso;
        bool camposPreparados;
        bool atualizadorNoFim;
        int modo = 1;
    };
    const auto semAtualizador = [](Caso& c) { arquivos::apagarArquivo(c.atualizador()); };
    const auto comChave = [this](Caso& c) {
        c.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
    };
    // Returns a preparation step instead of doing the work, so it can stand in a row directly or
    // be called first by a longer step. The inner lambda copies the content, the signature and
    // both helpers, because it runs later, in the loop, when the arguments of this call are gone.
    const auto baixarCom = [=, this](std::string conteudo, std::string assinatura) {
        return [=, this](Caso& c) {
            semAtualizador(c);
            comChave(c);
            c.servirAtualizador(conteudo, assinatura);
        };
    };
    // The rows also fix the order of the procedure. The developer marker and a failed download
    // stop it before the columns exist, so they expect false; a missing copy is noticed after them
    // and expects true. A copy that is older counts as much as a newer one, since the times only
    // have to differ.
    const Linha linhas[] = {
        {"same time", [](Caso&) {}, Fim::Retornou, Aviso::Nenhum, true, true},
        {"copy newer", [](Caso& c) { definirHora(c.copia(), kInstante + 60); },
         Fim::ProcessoEncerrado, Aviso::Nenhum, true, true},
        {"copy older", [](Caso& c) { definirHora(c.copia(), kInstante - 2); },
         Fim::ProcessoEncerrado, Aviso::Nenhum, true, true},
        {"copy in the same two seconds",
         [](Caso& c) { definirHora(c.copia(), kInstante + 1, 900'000'000); }, Fim::Retornou,
         Aviso::Nenhum, true, true},
        {"copy missing", [](Caso& c) { arquivos::apagarArquivo(c.copia()); }, Fim::Encerrado,
         Aviso::CopiaAusente, true, true},
        {"copy missing, other mode", [](Caso& c) { arquivos::apagarArquivo(c.copia()); },
         Fim::Retornou, Aviso::Nenhum, true, true, 2},
        {"developer marker, update folder missing",
         [](Caso& c) {
             // Written in another letter case than the message shows, so the marker has to be
             // found ignoring case.
             c.erp.escreverNoPrograma("debugartarvel.TMP", "");
             // With the folder gone, a run that went past the marker would show it by creating the
             // folder; its absence is checked after the run.
             std::filesystem::remove_all(c.pastaAtualizacao());
         },
         Fim::Retornou, Aviso::Desenvolvedor, false, false},
        {"updater fetched with a good signature", baixarCom(kConteudoAtualizador, assinaturaBoa),
         Fim::Retornou, Aviso::Nenhum, true, true},
        {"updater fetched, then the update is due",
         [=, this](Caso& c) {
             // The first call builds the step and the second applies it to this case; without the
             // second pair of parentheses nothing would be prepared.
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // The updater is fetched and then started within one run, so the new file has to be
             // usable without a restart.
             definirHora(c.copia(), kInstante + 60);
         },
         Fim::ProcessoEncerrado, Aviso::Nenhum, true, true},
        {"key among other items of the setting",
         [=, this](Caso& c) {
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // Has to follow baixarCom, which sets the setting to the single good key. Here that
             // key comes last, after a bad item and a key that does not match, so neither may end
             // the search.
             c.ambiente.configuracoes.chavesAtualizador =
                 " lixo , " + outraChave.publicaBase64() + " ,  " + chave.publicaBase64() + "  ,";
         },
         Fim::Retornou, Aviso::Nenhum, true, true},
        {"signature by another key",
         baixarCom(kConteudoAtualizador, outraChave.assinar(kConteudoAtualizador)), Fim::Encerrado,
         Aviso::Download, false, false},
        {"signature of other bytes",
         baixarCom(kConteudoAtualizador, chave.assinar(kConteudoAtualizador + " ")), Fim::Encerrado,
         Aviso::Download, false, false},
        {"signature empty", baixarCom(kConteudoAtualizador, ""), Fim::Encerrado, Aviso::Download,
         false, false},
        {"signature one byte short", baixarCom(kConteudoAtualizador, assinaturaBoa.substr(1)),
         Fim::Encerrado, Aviso::Download, false, false},
        {"signature one byte long", baixarCom(kConteudoAtualizador, assinaturaBoa + "\n"),
         Fim::Encerrado, Aviso::Download, false, false},
        {"signature missing",
         [=, this](Caso& c) {
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // Replaces the good answer registered just before, leaving an updater that arrives
             // whole but has nothing to prove it.
             c.erp.site.responder(kCaminhoAtualizador + ".sig", RespostaTeste::comStatus(404));
         },
         Fim::Encerrado, Aviso::Download, false, false},
        {"no key configured",
         [=, this](Caso& c) {
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // The signature is good, yet without a key to check it against the updater is
             // refused: an empty setting does not mean that the check is off.
             c.ambiente.configuracoes.chavesAtualizador.clear();
         },
         Fim::Encerrado, Aviso::Download, false, false},
        {"updater not on the site",
         [=, this](Caso& c) {
             // Nothing is registered at the site for the updater, so the key is in order and the
             // fetch itself is what fails.
             semAtualizador(c);
             comChave(c);
         },
         Fim::Encerrado, Aviso::Download, false, false},
        {"site unreachable",
         [=, this](Caso& c) {
             semAtualizador(c);
             comChave(c);
             c.ambiente.configuracoes.hostSite = "127.0.0.1:9";
         },
         Fim::Encerrado, Aviso::Download, false, false},
        {"updater name taken by a folder, update due",
         [=, this](Caso& c) {
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // baixarCom has removed the file, which frees the name for the folder. A folder is no
             // updater file, so the missing-updater message is due, but only once the copy's time
             // calls for an update; the fetch itself shows no message.
             c.erp.raiz.criarPasta("Update/melkoraAtualizador.exe");
             definirHora(c.copia(), kInstante + 60);
         },
         Fim::Encerrado, Aviso::AtualizadorAusente, true, false},
        {"update folder missing",
         [=, this](Caso& c) {
             baixarCom(kConteudoAtualizador, assinaturaBoa)(c);
             // The fetch makes the folder again and puts the updater in it, so the run gets past
             // the download. The copy went with the old folder, and its absence is what ends the
             // program.
             std::filesystem::remove_all(c.pastaAtualizacao());
         },
         Fim::Encerrado, Aviso::CopiaAusente, true, true},
    };

    for (const Linha& linha : linhas) {
        SCOPED_TRACE(linha.nome);
        // The rows share one database, and columns left by the row before would make
        // camposPreparados true without this run having added them.
        tirarColunasVersao();
        Caso caso;
        // Both files start at the same time, so a row with no preparation of its own is up to
        // date. This has to come before preparar, which may delete the copy or give it another
        // time.
        definirHora(caso.erp.programa(), kInstante, 200'000'000);
        definirHora(caso.copia(), kInstante, 200'000'000);
        linha.preparar(caso);
        // A rejected download is gone before its message is on screen.
        std::vector<std::vector<std::string>> sobrasNaMensagem;
        // Looks into the folder while the message is being shown; a check after the run could not
        // tell a download removed before the message from one removed after it.
        caso.falsa.ui.aoMostrarMensagem = [&](const MensagemMostrada&) {
            sobrasNaMensagem.push_back(sobras(caso.pastaAtualizacao()));
        };

        EXPECT_EQ(executar(caso, linha.modo), linha.fim);
        EXPECT_EQ(caso.falsa.ui.mensagens, mensagensEsperadas(linha.aviso, caso));
        // Firm in both directions: a run that stopped early must not have touched the table.
        EXPECT_EQ(temColunasVersao(), linha.camposPreparados);
        EXPECT_EQ(arquivos::arquivoExiste(caso.atualizador()), linha.atualizadorNoFim);
        EXPECT_FALSE(
            arquivos::arquivoExiste(caso.pastaAtualizacao() + "/oldmelkoraAtualizador.exe"));
        // Expects one empty list per message shown, so a run without messages expects an empty
        // outer list.
        EXPECT_EQ(sobrasNaMensagem,
                  std::vector<std::vector<std::string>>(caso.falsa.ui.mensagens.size()));
        EXPECT_EQ(sobras(caso.pastaAtualizacao()), std::vector<std::string>{});

        if (linha.fim == Fim::ProcessoEncerrado) {
            EXPECT_EQ(caso.falsa.ui.avisosAtualizacao,
                      std::vector<std::string>{"AVISO: Existe uma nova versão do aplicativo "
                                               "melkoraAssistente. A atualização será feita "
                                               "automaticamente. Aguarde..."});
            EXPECT_FALSE(caso.falsa.ui.avisoAtualizacaoAberto);
            // The fake clock notes the wait and does not sleep, so the five seconds cost the test
            // no time; one entry also means that it waited once.
            EXPECT_EQ(caso.falsa.relogio.esperas, std::vector<std::chrono::milliseconds>{5000ms});
            // The updater's path comes first and then the parameter text already split at blanks,
            // with the real folder names, as these hold no blank.
            EXPECT_EQ(caso.falsa.shell.iniciados,
                      (std::vector<std::vector<std::string>>{
                          {caso.atualizador(), "@F1", "@M" + caso.pastaAtualizacao(),
                           "@E" + caso.erp.pastaPrograma(), "@AmelkoraAssistente"}}));
            EXPECT_EQ(caso.falsa.shell.codigoEncerramento, 0);
        } else {
            // A run that does not hand over must leave no trace of one: no notice, no process
            // started and no wait.
            EXPECT_TRUE(caso.falsa.ui.avisosAtualizacao.empty());
            EXPECT_TRUE(caso.falsa.shell.iniciados.empty());
            EXPECT_TRUE(caso.falsa.relogio.esperas.empty());
        }
        if (linha.aviso == Aviso::Desenvolvedor) {
            EXPECT_FALSE(arquivos::pastaExiste(caso.pastaAtualizacao()));
        }
        // A request to the site tells a fetched updater from the one the installation came with,
        // whose content is different and is not checked here.
        if (linha.atualizadorNoFim && caso.erp.site.requisicoes().size() > 0) {
            // The fetched updater, verified, under its name and ready to run.
            EXPECT_EQ(arquivos::lerArquivo(caso.atualizador()), kConteudoAtualizador);
            struct stat st {};
            // lstat does not follow links, so a link at the updater's name would fail the next
            // check even if it led to a regular file.
            ASSERT_EQ(::lstat(caso.atualizador().c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_TRUE(st.st_mode & S_IXUSR);
            // One request each, the updater before its signature, and no further request to the
            // test site.
            EXPECT_EQ(
                caso.erp.site.alvos(),
                (std::vector<std::string>{kCaminhoAtualizador, kCaminhoAtualizador + ".sig"}));
        }
    }
}

// Links planted in the update folder, at the download's old fixed name and at the updater's
// name (broken): nothing is written through them and none of them is deleted (the folder is
// shared: what holds the updater's name is another desktop's), and the download is checked as
// without them; a good one finds the name taken and goes.
TEST_F(AutoAtualizacao, PlantedLinksAreNeverWrittenThrough) {
    struct Linha {
        const char* nome;
        bool assinaturaBoa;
        Fim fim;
    };
    // The times are equal in both rows, so no update is due and the signature alone decides
    // between going on and ending.
    const Linha linhas[] = {
        {"good signature", true, Fim::Retornou},
        {"bad signature", false, Fim::Encerrado},
    };
    for (const Linha& linha : linhas) {
        SCOPED_TRACE(linha.nome);
        Caso caso;
        teste::PastaTemporaria fora;
        // Lies outside the update folder, so a write that followed a planted link would show up as
        // changed content here.
        const std::string alvo = fora.escrever("alvo", "intocado");
        definirHora(caso.erp.programa(), kInstante);
        definirHora(caso.copia(), kInstante);
        arquivos::apagarArquivo(caso.atualizador());
        // Listed in sorted order, as sobras returns its names sorted and is compared with this
        // list as it is: the dot comes before the letters.
        const std::vector<std::string> plantados = {".oldmelkoraAtualizador.exe",
                                                    "oldmelkoraAtualizador.exe", "versao.tmp"};
        for (const std::string& nome : plantados) {
            std::filesystem::create_symlink(alvo, caso.pastaAtualizacao() + "/" + nome);
        }
        // The link leads to a file that does not exist, so the updater counts as missing and the
        // fetch starts. Writing through the link would create sumiu, which is checked below.
        std::filesystem::create_symlink(fora / "sumiu", caso.atualizador());
        caso.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
        caso.servirAtualizador(
            kConteudoAtualizador,
            (linha.assinaturaBoa ? chave : outraChave).assinar(kConteudoAtualizador));

        EXPECT_EQ(executar(caso), linha.fim);
        EXPECT_EQ(arquivos::lerArquivo(alvo), "intocado");
        EXPECT_FALSE(std::filesystem::exists(fora / "sumiu"));
        EXPECT_EQ(sobras(caso.pastaAtualizacao()), plantados);
        // symlink_status describes the link itself; plain status would follow it and find nothing.
        EXPECT_TRUE(
            std::filesystem::is_symlink(std::filesystem::symlink_status(caso.atualizador())));
        // The target is compared too, so a link that was deleted and put back with another target
        // would be noticed.
        EXPECT_EQ(std::filesystem::read_symlink(caso.atualizador()), fora / "sumiu");
        if (linha.assinaturaBoa) {
            EXPECT_TRUE(caso.falsa.ui.mensagens.empty());
        } else {
            EXPECT_EQ(caso.falsa.ui.mensagens, mensagensEsperadas(Aviso::Download, caso));
        }
    }
}

// An updater that appears at its name while ours downloads (another desktop's start) is kept:
// the verified download never replaces it, and goes.
TEST_F(AutoAtualizacao, AnUpdaterThatAppearsMeanwhileIsNeverReplaced) {
    Caso caso;
    definirHora(caso.erp.programa(), kInstante);
    definirHora(caso.copia(), kInstante);
    arquivos::apagarArquivo(caso.atualizador());
    caso.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
    // Only the updater is registered here, so the request for the signature falls to the default
    // answer below, which can act at that moment.
    caso.erp.site.responder(kCaminhoAtualizador,
                            RespostaTeste::comStatus(200, kConteudoAtualizador));
    const std::string assinatura = chave.assinar(kConteudoAtualizador);
    const std::string atualizador = caso.atualizador();
    // Captures by reference, so atualizador and assinatura have to outlive the run; both are
    // locals of the test, declared before this call.
    caso.erp.site.responderPadrao([&](const teste::RequisicaoRecebida& requisicao) {
        if (requisicao.alvo != kCaminhoAtualizador + ".sig") {
            return RespostaTeste::comStatus(404);
        }
        // Between the download and its rename.
        arquivos::gravarArquivo(atualizador, "o do outro");
        // The signature is good on purpose: the download passes its check and is dropped only
        // because the name is taken by then.
        return RespostaTeste::comStatus(200, assinatura);
    });

    teste::PastaTemporaria pastaLog;
    std::string log;
    {
        // Keeps a log for the length of this block, and it is read before arquivoLog goes, since
        // its path is asked from that object.
        platform::registro::Arquivo arquivoLog(pastaLog.caminho(), platform::registro::Nivel::Info);
        EXPECT_EQ(executar(caso), Fim::Retornou);
        log = teste::LerTudo(arquivoLog.caminho());
    }
    EXPECT_NE(log.find("atualização: " + atualizador +
                       " já existe (outra estação o colocou durante o download); mantido, o "
                       "baixado foi descartado"),
              std::string::npos)
        << log;
    EXPECT_TRUE(caso.falsa.ui.mensagens.empty());
    // The other file was never checked against a key by this run; it is kept as found and not
    // started, as no update is due.
    EXPECT_EQ(arquivos::lerArquivo(atualizador), "o do outro");
    EXPECT_EQ(sobras(caso.pastaAtualizacao()), std::vector<std::string>{});
    EXPECT_EQ(caso.erp.site.alvos(),
              (std::vector<std::string>{kCaminhoAtualizador, kCaminhoAtualizador + ".sig"}));
}

// A site that accepts and sends nothing ends the missing updater's fetch within seconds, and the
// log names the limits that ended its requests.
TEST_F(AutoAtualizacao, ASilentSiteFailsTheUpdaterFetchWithinSeconds) {
    teste::ServidorMudo calado(teste::ServidorMudo::Modo::Calado);
    Caso caso;
    // No file times are set, because the run ends at the fetch, before the program and its copy
    // are compared.
    arquivos::apagarArquivo(caso.atualizador());
    caso.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
    // Points the run at the silent server instead of the case's own site, with the port that
    // server reports.
    caso.ambiente.configuracoes.hostSite = "127.0.0.1:" + std::to_string(calado.porta());
    teste::PastaTemporaria pastaLog;
    std::string log;
    // The steady clock is used because the network limits run in real time, which the fake clock
    // does not measure.
    const auto inicio = std::chrono::steady_clock::now();
    {
        platform::registro::Arquivo arquivoLog(pastaLog.caminho(), platform::registro::Nivel::Info);
        EXPECT_EQ(executar(caso), Fim::Encerrado);
        log = teste::LerTudo(arquivoLog.caminho());
    }
    const auto duracao = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(caso.falsa.ui.mensagens, mensagensEsperadas(Aviso::Download, caso));
    // The limits strike one after the other, one per request, so the bound is their sum plus
    // slack: with the 3000 ms and 5000 ms of the log lines it is 3 + 5 + 3 = 11 s.
    EXPECT_LT(duracao, update::kConexaoSite + update::kSemDadosSite + 3s);
    // The https probe waits for its handshake, the http fetch for its first byte.
    EXPECT_NE(log.find("HTTP GET https://" + caso.ambiente.configuracoes.hostSite +
                       ": tempo de conexão esgotado (3000 ms)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HTTP GET http://" + caso.ambiente.configuracoes.hostSite +
                       kCaminhoAtualizador + ": tempo sem dados esgotado (5000 ms)"),
              std::string::npos)
        << log;
    EXPECT_EQ(sobras(caso.pastaAtualizacao()), std::vector<std::string>{});
}

// No site configured: nothing is asked of any site. A missing updater cannot be fetched, which
// ends the program as a failed download does; with the updater there, the start goes on.
TEST_F(AutoAtualizacao, NoSiteConfiguredAsksNothing) {
    for (const bool comAtualizador : {false, true}) {
        SCOPED_TRACE(comAtualizador);
        // Without this the second round could find columns that it did not add itself.
        tirarColunasVersao();
        Caso caso;
        definirHora(caso.erp.programa(), kInstante);
        definirHora(caso.copia(), kInstante);
        if (!comAtualizador) {
            arquivos::apagarArquivo(caso.atualizador());
        }
        // Only the host is taken away. The key and a well-signed updater are both in place, so the
        // empty host is the one thing that can stop the fetch.
        caso.ambiente.configuracoes.hostSite.clear();
        caso.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
        caso.servirAtualizador(kConteudoAtualizador, chave.assinar(kConteudoAtualizador));

        EXPECT_EQ(executar(caso), comAtualizador ? Fim::Retornou : Fim::Encerrado);
        EXPECT_EQ(caso.falsa.ui.mensagens,
                  mensagensEsperadas(comAtualizador ? Aviso::Nenhum : Aviso::Download, caso));
        // The columns are added after the updater is settled, so they appear only in the round
        // that has one.
        EXPECT_EQ(temColunasVersao(), comAtualizador);
        // Looks at the site's own record, since a request that failed without a message would
        // otherwise go unseen.
        EXPECT_TRUE(caso.erp.site.requisicoes().empty());
        EXPECT_EQ(sobras(caso.pastaAtualizacao()), std::vector<std::string>{});
    }
}

// Leftovers of killed downloads (hidden, a random number in the name) and the plain names of
// an earlier version go once an hour old; anything else, and fresh files, stay.
TEST_F(AutoAtualizacao, StaleLeftoversOfDownloadsAreRemoved) {
    Caso caso;
    definirHora(caso.erp.programa(), kInstante);
    definirHora(caso.copia(), kInstante);
    // Ages are measured against the fake clock, so it is set to the same instant as the files;
    // against the real clock the one-second difference below could not be held.
    caso.falsa.relogio.instante =
        std::chrono::system_clock::time_point(std::chrono::seconds(kInstante));
    // The limit is inclusive: 3600 s old is removed and 3599 s old stays.
    const std::int64_t velho = kInstante - 3600;
    const std::int64_t novo = kInstante - 3599;
    // A hidden name goes when it is one of the two download names between a dot and .number.tmp,
    // with digits only: 42 matches, while x7 and an empty number do not. The plain names match
    // whole and in any letter case, as VERSAO.TMP does, so an added .bak saves a file.
    const struct {
        const char* nome;
        std::int64_t hora;
        bool fica;
    } arquivosNaPasta[] = {
        {".oldmelkoraAtualizador.exe.3735928559.tmp", velho, false},
        {".versao.tmp.42.tmp", velho - 86400, false},
        {"oldmelkoraAtualizador.exe", velho, false},
        {"VERSAO.TMP", velho, false},
        {".versao.tmp.7.tmp", novo, true},
        {"oldMelkoraAtualizador.exe.bak", velho, true},
        {".versao.tmp.x7.tmp", velho, true},
        {".versao.tmp..tmp", velho, true},
        {".melkoraAtualizador.exe.7.tmp", velho, true},
        {".oldmelkoraAtualizador.exe.7.tmp.bak", velho, true},
        {"notas.tmp", velho, true},
    };
    std::vector<std::string> ficam;
    for (const auto& arquivo : arquivosNaPasta) {
        const std::string caminho = caso.pastaAtualizacao() + "/" + arquivo.nome;
        arquivos::gravarArquivo(caminho, "sobra");
        definirHora(caminho, arquivo.hora);
        if (arquivo.fica) {
            ficam.push_back(arquivo.nome);
        }
    }
    // The table is ordered by meaning, so its names are sorted before they are compared with the
    // sorted list from sobras.
    std::sort(ficam.begin(), ficam.end());

    // The updater is present and the times are equal, so the removal happens on an ordinary start
    // and does not wait for a new download.
    EXPECT_EQ(executar(caso), Fim::Retornou);
    EXPECT_EQ(sobras(caso.pastaAtualizacao()), ficam);
    EXPECT_TRUE(arquivos::arquivoExiste(caso.atualizador()));
}

// Folders and names with blanks: "§" in the folders, the name as it is (so it splits).
TEST_F(AutoAtualizacao, BlanksInFoldersAndName) {
    Caso caso;
    // A second installation inside the same temporary root, with blanks in the folders and in the
    // program's name; the one made by Caso stays there unused.
    const std::string programa = caso.erp.raiz / "melkora Zazivid/melkora Assistente.exe";
    caso.erp.raiz.escrever("melkora Zazivid/melkora Assistente.exe", "novo");
    caso.erp.raiz.escrever("Dados do ERP/Servidor/config.ini", "");
    caso.erp.raiz.escrever("Dados do ERP/Update/melkora Assistente.exe", "antigo");
    caso.erp.raiz.escrever("Dados do ERP/Update/melkoraAtualizador.exe", "");
    definirHora(programa, kInstante + 10);
    // AtualizarAssistente gets the program's path through the context, so this has to be changed
    // before the context is built.
    caso.ambiente.caminhoPrograma = programa;

    // Built here because executar takes the ini from the standard installation and would lead to
    // the wrong update folder.
    const ContextoAtualizacao contexto = RegistrarContextoAtualizacao(
        caso.ambiente.caminhoPrograma, caso.erp.raiz / "Dados do ERP/Servidor/config.ini");
    EXPECT_THROW(AtualizarAssistente(caso.falsa.plataforma, caso.ambiente.configuracoes, contexto,
                                     conexao, 1),
                 ProgramaEncerrado);

    const std::string& raizParametro = caso.erp.raiz.caminho();  // holds no blank
    EXPECT_EQ(caso.falsa.ui.avisosAtualizacao,
              std::vector<std::string>{"AVISO: Existe uma nova versão do aplicativo melkora "
                                       "Assistente. A atualização será feita automaticamente. "
                                       "Aguarde..."});
    // The updater's own path keeps its blanks, as it is passed as a separate item. The two folders
    // travel with § and stay one argument each, while the program name arrives as two, @Amelkora
    // and Assistente.exe.
    EXPECT_EQ(
        caso.falsa.shell.iniciados,
        (std::vector<std::vector<std::string>>{
            {caso.erp.raiz / "Dados do ERP/Update/melkoraAtualizador.exe", "@F1",
             "@M" + raizParametro + "/Dados\u00A7do\u00A7ERP/Update",
             "@E" + raizParametro + "/melkora\u00A7Zazivid", "@Amelkora", "Assistente.exe"}}));
    EXPECT_EQ(caso.falsa.shell.codigoEncerramento, 0);
}

// An update folder that cannot be made (a file holds its name): the download's target cannot
// be created, and that error reaches the start-up sequence.
TEST_F(AutoAtualizacao, AnUpdateFolderThatCannotBeCreatedIsAnError) {
    Caso caso;
    std::filesystem::remove_all(caso.pastaAtualizacao());
    // The name has to be free first, hence the remove_all; a regular file there then keeps the
    // folder from being created.
    caso.erp.raiz.escrever("Update", "um arquivo no lugar da pasta");
    caso.ambiente.configuracoes.chavesAtualizador = chave.publicaBase64();
    caso.servirAtualizador(kConteudoAtualizador, chave.assinar(kConteudoAtualizador));
    // executar does not catch this type, so the error arrives unchanged and is not turned into the
    // download message, as the next check confirms.
    EXPECT_THROW(executar(caso), std::system_error);
    EXPECT_TRUE(caso.falsa.ui.mensagens.empty());
    EXPECT_TRUE(caso.falsa.shell.iniciados.empty());
}

// The notice is on screen for the whole wait.
TEST_F(AutoAtualizacao, TheNoticeStaysOpenDuringTheFiveSecondWait) {
    // Notes whether the notice is open at the moment of the wait and then lets the base class
    // record the duration. The state at the end of the run would not do, since the notice is
    // closed by then.
    struct RelogioQueOlha : teste::RelogioFalso {
        teste::UiFalsa* ui = nullptr;
        std::vector<bool> abertoNaEspera;
        void esperar(std::chrono::milliseconds duracao) override {
            abertoNaEspera.push_back(ui->avisoAtualizacaoAberto);
            RelogioFalso::esperar(duracao);
        }
    };
    Caso caso;
    RelogioQueOlha relogio;
    // esperar reads through this pointer, so it has to be set before the run.
    relogio.ui = &caso.falsa.ui;
    // Put together by hand to swap in the watching clock; the screen and the shell are still the
    // fakes of the case, so their records can be read as usual.
    platform::Plataforma plataforma{caso.falsa.ui, relogio, caso.falsa.shell,
                                    platform::Regional::brasileiro()};
    // Moving the copy's time alone is enough to make the update due, as the program keeps the time
    // it was installed with.
    definirHora(caso.copia(), kInstante);
    const ContextoAtualizacao contexto =
        RegistrarContextoAtualizacao(caso.ambiente.caminhoPrograma, caso.erp.iniServidor());
    EXPECT_THROW(AtualizarAssistente(plataforma, caso.ambiente.configuracoes, contexto, conexao, 1),
                 ProgramaEncerrado);
    EXPECT_EQ(relogio.esperas, std::vector<std::chrono::milliseconds>{5000ms});
    // A single true also shows that there was one wait only.
    EXPECT_EQ(relogio.abertoNaEspera, std::vector<bool>{true});
    EXPECT_FALSE(caso.falsa.ui.avisoAtualizacaoAberto);
}

// The real process start: the updater stand-in receives the parameter text split at blanks.
TEST_F(AutoAtualizacao, TheRealShellStartsTheUpdaterWithTheSplitParameters) {
    // Starts processes as the real shell does and replaces only the ending, which would take the
    // test program down with it. The override may not return, so it throws, and
    // AtualizarAssistente is left just as with the fake shell.
    struct ShellSemFim : platform::ShellSistema {
        std::optional<int> codigo;
        [[noreturn]] void encerrarProcesso(int c) override {
            codigo = c;
            throw ProgramaEncerrado(c);
        }
    };
    Caso caso;
    ShellSemFim shell;
    platform::Plataforma plataforma{caso.falsa.ui, caso.falsa.relogio, shell,
                                    platform::Regional::brasileiro()};
    definirHora(caso.copia(), kInstante);
    const ContextoAtualizacao contexto =
        RegistrarContextoAtualizacao(caso.ambiente.caminhoPrograma, caso.erp.iniServidor());
    EXPECT_THROW(AtualizarAssistente(plataforma, caso.ambiente.configuracoes, contexto, conexao, 1),
                 ProgramaEncerrado);
    // Set only if the process was told to end, so this also tells the hand-over from a start given
    // up after an error.
    EXPECT_EQ(shell.codigo, 0);

    std::optional<std::string> registro;
    // The updater runs as a process of its own and nothing waits for it, so its record is polled
    // every 20 ms for up to 10 s. The loop stops as soon as the file can be read.
    for (auto limite = std::chrono::steady_clock::now() + 10s;
         !registro && std::chrono::steady_clock::now() < limite;
         std::this_thread::sleep_for(20ms)) {
        registro = arquivos::lerArquivo(caso.erp.registroAtualizador());
    }
    // Has to be an ASSERT, since the record is dereferenced just below.
    ASSERT_TRUE(registro);
    std::vector<std::string> argumentos;
    std::istringstream fluxo(*registro);
    // The record ends each argument with a NUL, so an argument holding a blank or a line break
    // would still be read as one.
    for (std::string a; std::getline(fluxo, a, '\0');) {
        argumentos.push_back(a);
    }
    EXPECT_EQ(argumentos,
              (std::vector<std::string>{"@F1", "@M" + caso.pastaAtualizacao(),
                                        "@E" + caso.erp.pastaPrograma(), "@AmelkoraAssistente"}));
}

}  // namespace
}  // namespace melkora::update
