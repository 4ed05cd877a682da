/*
 * Checks how the program gets from its own folder to the database connection string and to the
 * data folder. Both searches follow a chain: the ERP INI in the program folder names a server INI,
 * whose folder is the data folder and whose Database section describes the connection. Each case
 * builds a fresh installation, gives its program folder and a fake user interface to
 * LerConfiguracao or ObterPastaDados, and compares the value returned, or the ProgramaEncerrado
 * thrown, with the messages that the fake recorded. The two functions part ways when the ERP INI
 * is missing: only ObterPastaDados then tries a "Dados" folder.
 */
#include "config/Configuracao.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/PassosInicio.h"
#include "config/PastaDados.h"
#include "platform/Encerramento.h"
#include "platform/Ini.h"
#include "support/ArquivosIncomuns.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"

namespace melkora {
namespace {

using teste::InstalacaoErp;
using teste::MensagemMostrada;
using teste::PlataformaFalsa;

// LerConfiguracao shows this one text for a break at either link of the chain, whether a file is
// missing, unreadable or lacks the key.
const MensagemMostrada kSemIni{"Não foi encontrado o arquivo de inicialização", "Aviso do Sistema",
                               platform::Icone::Erro};
// Shown by ObterPastaDados when an ERP INI exists but leads to no usable server INI. The longer
// text tells the two functions' failures apart. With no ERP INI at all this message does not come
// up, as the "Dados" folder is tried instead.
const MensagemMostrada kSemIniNaPasta{
    "Não foi encontrado o arquivo de inicialização dentro da pasta melkora Zazivid",
    "Aviso do Sistema", platform::Icone::Erro};

// Holds only while no melkoraempresa4.exe stands beside the program, since that executable makes
// the reader choose melkoraempresa4.ini.
std::string IniErp(const InstalacaoErp& erp) {
    return erp.pastaPrograma() + "/melkoraempresa.ini";
}

// Puts one of the files that are no regular file in place of `arquivo`.
void Substituir(const std::string& arquivo, const teste::ArquivoEspecial& especial) {
    // The name must be free first: a pipe or a socket cannot be created over an existing entry.
    std::filesystem::remove(arquivo);
    especial.criar(arquivo);
}

// The string is the server, a colon, then path and name joined as they stand. A server that is
// empty or blank drops the colon too, so "/dados/" and "ERP.FDB" give "/dados/ERP.FDB". As nothing
// is put between path and name, the path has to bring its own final separator.
TEST(LerConfiguracao, ConnectionStringFromTheServerIni) {
    struct Caso {
        const char* servidor;  // as written in the server INI
        const char* path;
        const char* nome;
        const char* esperado;
    };
    const Caso casos[] = {
        {"srvdados", "/dados/", "ERP.FDB", "srvdados:/dados/ERP.FDB"},
        {"192.168.0.10/3051", "C:\\melkora\\Dados\\", "ERP.FDB",
         "192.168.0.10/3051:C:\\melkora\\Dados\\ERP.FDB"},
        {"", "/dados/", "ERP.FDB", "/dados/ERP.FDB"},
        {"   ", "/dados/", "ERP.FDB", "/dados/ERP.FDB"},
        {"\t \t", "/dados/", "ERP.FDB", "/dados/ERP.FDB"},
        {"\" \t \"", "/dados/", "ERP.FDB", "/dados/ERP.FDB"},  // quoted blanks: still local
        {"srv", "/dados", "ERP.FDB", "srv:/dadosERP.FDB"},     // no separator is added
        {"", "", "", ""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.servidor);
        InstalacaoErp erp;
        erp.configurar(caso.servidor, caso.path, caso.nome);
        PlataformaFalsa falsa;
        const auto lida = app::LerConfiguracao(falsa.ui, erp.ambiente().pastaPrograma());
        EXPECT_EQ(lida.stringConexao(), caso.esperado);
        // The parts are returned next to the assembled string, with the path exactly as
        // configured, backslashes and missing final separator included.
        EXPECT_EQ(lida.iniServidor, erp.iniServidor());
        EXPECT_EQ(lida.path, caso.path);
        EXPECT_EQ(lida.banco, caso.nome);
        EXPECT_TRUE(falsa.ui.mensagens.empty());
    }
}

// A server INI that exists but has no Database section does not end the program. The result is an
// empty string, unlike a missing server INI, which throws.
TEST(LerConfiguracao, ServerIniWithoutDatabaseSectionGivesEmptyString) {
    InstalacaoErp erp;
    erp.configurar("srv", "/d/", "X.FDB");
    // Replaces the server INI written by configurar. Its "Servidor=srv" stands under another
    // section and must not be picked up.
    erp.raiz.escrever("Servidor/melkoraServidor.ini", "[Outra]\nServidor=srv\n");
    PlataformaFalsa falsa;
    const std::string pastaPrograma = erp.ambiente().pastaPrograma();
    EXPECT_EQ(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(), "");
}

// The executable decides, not the INI files present. melkoraempresa4.exe wins even when
// melkoraempresa.exe is there too, its name matches in any letter case, and with neither
// executable the plain melkoraempresa INI is used.
TEST(LerConfiguracao, ChoosesTheErpIniByTheExecutableBesideTheProgram) {
    struct Caso {
        std::vector<std::string> executaveis;
        const char* iniEsperado;
    };
    const Caso casos[] = {
        {{"melkoraempresa4.exe", "melkoraempresa.exe"}, "melkoraempresa4"},
        {{"MELKORAEMPRESA4.EXE"}, "melkoraempresa4"},
        {{"melkoraempresa.exe"}, "melkoraempresa"},
        {{}, "melkoraempresa"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.iniEsperado);
        InstalacaoErp erp;
        erp.configurar("", "/d/", "X.FDB");
        // Both INIs exist; only the chosen one names a server INI with this database name.
        erp.raiz.escrever("Servidor/quatro.ini", "[Database]\nname=QUATRO.FDB\n");
        // "/" binds tighter than "+", so the full path is built first and then appended to the
        // key.
        erp.escreverNoPrograma("melkoraempresa4.ini",
                               "[IniServidor]\nnomearquivo=" + erp.raiz / "Servidor/quatro.ini");
        // Empty files are enough, as only the executables' names matter for the choice.
        for (const auto& exe : caso.executaveis) {
            erp.escreverNoPrograma(exe, "");
        }
        PlataformaFalsa falsa;
        const std::string pastaPrograma = erp.ambiente().pastaPrograma();
        const std::string banco = app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao();
        // quatro.ini gives neither server nor path, so its string is the bare name, while the
        // other server INI gives "/d/" plus "X.FDB". The string alone therefore shows which ERP
        // INI was followed.
        EXPECT_EQ(banco,
                  std::string(caso.iniEsperado) == "melkoraempresa4" ? "QUATRO.FDB" : "/d/X.FDB");
    }
}

// No case calls configurar, so the installation starts without an ERP INI and each `preparar`
// takes the chain just as far as the link it breaks.
TEST(LerConfiguracao, MissingFilesEndTheProgramWithItsMessage) {
    struct Caso {
        const char* nome;
        std::function<void(InstalacaoErp&)> preparar;
    };
    const Caso casos[] = {
        {"no ERP INI", [](InstalacaoErp&) {}},
        {"empty ERP INI", [](InstalacaoErp& e) { e.escreverNoPrograma("melkoraempresa.ini", ""); }},
        {"key missing",
         [](InstalacaoErp& e) { e.escreverNoPrograma("melkoraempresa.ini", "[IniServidor]\n"); }},
        {"server INI missing",
         [](InstalacaoErp& e) {
             e.escreverNoPrograma("melkoraempresa.ini",
                                  "[IniServidor]\nnomearquivo=" + e.raiz / "nada.ini\n");
         }},
        {"names a folder",
         [](InstalacaoErp& e) {
             e.escreverNoPrograma("melkoraempresa.ini",
                                  "[IniServidor]\nnomearquivo=" + e.pastaServidor() + "\n");
         }},
        {"garbled ERP INI",
         [](InstalacaoErp& e) {
             // The length is passed explicitly because the text begins with a zero byte; built
             // from the bare literal, the string would end there and repeat the empty file's case.
             e.escreverNoPrograma(
                 "melkoraempresa.ini",
                 std::string("\0\xff\xfe[Ini\x01Servidor]\n=\n", 16) + std::string(1 << 20, 'x'));
         }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        InstalacaoErp erp;
        caso.preparar(erp);
        PlataformaFalsa falsa;
        const std::string pastaPrograma = erp.ambiente().pastaPrograma();
        EXPECT_THROW(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(),
                     ProgramaEncerrado);
        // A list of one element also checks that the message is shown once, not again while the
        // exception travels up.
        EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIni});
    }
}

// Whatever stands under the ERP INI's or the server INI's name but a regular file counts as
// missing, and a named pipe holds nothing up.
TEST(LerConfiguracao, OnlyRegularFilesAreRead) {
    for (const auto& especial : teste::ArquivosIncomuns()) {
        for (const bool servidor : {false, true}) {
            SCOPED_TRACE(especial.nome + (servidor ? " as the server INI" : " as the ERP INI"));
            InstalacaoErp erp;
            erp.configurar("srv", "/d/", "X.FDB");
            const std::string alvo = servidor ? erp.iniServidor() : IniErp(erp);
            Substituir(alvo, especial);
            PlataformaFalsa falsa;
            const std::string pastaPrograma = erp.ambiente().pastaPrograma();
            // EXPECT_THROW sits inside the callback so that the exception is caught there and
            // Bloqueou only has to tell whether the call got stuck.
            EXPECT_FALSE(teste::Bloqueou(alvo, [&] {
                EXPECT_THROW(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(),
                             ProgramaEncerrado);
            }));
            EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIni});
        }
    }
}

// An INI file past the size limit is unreadable: the ERP INI names no server INI, the server INI
// gives no database.
TEST(LerConfiguracao, AnIniPastTheLimitIsUnreadable) {
    struct Caso {
        const char* nome;
        bool servidor;
        std::uintmax_t tamanho;
        bool encerra;
        const char* stringConexao;
    };
    // The limit is inclusive: a file of exactly `limite` bytes is still read, one byte more makes
    // it unreadable.
    const std::uintmax_t limite = platform::kLimiteArquivoIni;
    const Caso casos[] = {
        {"ERP INI at the limit", false, limite, false, "srv:/d/X.FDB"},
        {"ERP INI past the limit", false, limite + 1, true, ""},
        {"300 MB ERP INI", false, std::uintmax_t{300} << 20, true, ""},
        {"server INI at the limit", true, limite, false, "srv:/d/X.FDB"},
        {"server INI past the limit", true, limite + 1, false, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        InstalacaoErp erp;
        erp.configurar("srv", "/d/", "X.FDB");
        const std::string alvo = caso.servidor ? erp.iniServidor() : IniErp(erp);
        // The old content is read before the call rewrites the file, so the INI keeps its valid
        // beginning and only its size differs from one that works.
        teste::EscreverEsparso(alvo, teste::LerTudo(alvo), caso.tamanho);
        PlataformaFalsa falsa;
        const std::string pastaPrograma = erp.ambiente().pastaPrograma();
        if (caso.encerra) {
            EXPECT_THROW(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(),
                         ProgramaEncerrado);
            EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIni});
        } else {
            // An oversized server INI ends like one without a Database section: an empty string
            // and no message.
            EXPECT_EQ(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(),
                      caso.stringConexao);
            EXPECT_TRUE(falsa.ui.mensagens.empty());
        }
    }
}

TEST(ObterPastaDados, FollowsTheErpIniOrFallsBackToDados) {
    {
        SCOPED_TRACE("ERP INI: the server INI's folder");
        InstalacaoErp erp;
        erp.configurar("", "/d/", "X.FDB");
        PlataformaFalsa falsa;
        // The data folder is where the server INI lies, not the "/d/" written inside it. The
        // result ends with a separator, so file names can be appended directly.
        EXPECT_EQ(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui),
                  erp.pastaServidor() + "/");
    }
    {
        SCOPED_TRACE("no ERP INI: Dados beside the program folder, any letter case");
        InstalacaoErp erp;
        // Created in lower case, and the result must carry the name as it is spelled on disk.
        const std::string dados = erp.raiz.criarPasta("dados");
        PlataformaFalsa falsa;
        EXPECT_EQ(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui), dados + "/");
        EXPECT_TRUE(falsa.ui.mensagens.empty());
    }
}

// The message depends on where the search stops: in the first block an ERP INI names a server INI
// that does not exist, in the second there is neither an ERP INI nor a "Dados" folder.
TEST(ObterPastaDados, EndsTheProgramWhenTheFolderCannotBeFound) {
    {
        InstalacaoErp erp;
        erp.escreverNoPrograma("melkoraempresa.ini",
                               "[IniServidor]\nnomearquivo=" + erp.raiz / "nada/x.ini\n");
        PlataformaFalsa falsa;
        EXPECT_THROW(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui), ProgramaEncerrado);
        EXPECT_EQ(falsa.ui.mensagens,
                  (std::vector<MensagemMostrada>{
                      {"Não foi encontrado o arquivo de inicialização dentro da pasta melkora "
                       "Zazivid",
                       "Aviso do Sistema", platform::Icone::Erro}}));
    }
    {
        InstalacaoErp erp;
        PlataformaFalsa falsa;
        EXPECT_THROW(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui), ProgramaEncerrado);
        EXPECT_EQ(falsa.ui.mensagens,
                  (std::vector<MensagemMostrada>{{"Não foi encontrado a pasta Dados no servidor",
                                                  "Aviso do Sistema", platform::Icone::Erro}}));
    }
}

// An ERP INI that is no regular file is missing (the "Dados" folder serves); a server INI that
// is none is not found; an ERP INI past the size limit names no server INI.
TEST(ObterPastaDados, OnlyRegularFilesWithinTheLimitAreRead) {
    for (const auto& especial : teste::ArquivosIncomuns()) {
        SCOPED_TRACE(especial.nome);
        {
            InstalacaoErp erp;
            erp.configurar("", "/d/", "X.FDB");
            // Gives the fallback something to find. The ERP INI's server folder exists as well, so
            // getting this folder back proves that the special file was treated as missing.
            const std::string dados = erp.raiz.criarPasta("Dados");
            Substituir(IniErp(erp), especial);
            PlataformaFalsa falsa;
            std::string pasta;
            EXPECT_FALSE(teste::Bloqueou(IniErp(erp), [&] {
                pasta = config::ObterPastaDados(erp.pastaPrograma(), falsa.ui);
            }));
            EXPECT_EQ(pasta, dados + "/");
            EXPECT_TRUE(falsa.ui.mensagens.empty());
        }
        {
            InstalacaoErp erp;
            erp.configurar("", "/d/", "X.FDB");
            Substituir(erp.iniServidor(), especial);
            PlataformaFalsa falsa;
            EXPECT_THROW(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui), ProgramaEncerrado);
            EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIniNaPasta});
        }
    }
    InstalacaoErp erp;
    erp.configurar("", "/d/", "X.FDB");
    // Size is judged differently from file type: an oversized ERP INI still counts as present, so
    // the search ends with the server INI message and not with the one about the "Dados" folder.
    teste::EscreverEsparso(IniErp(erp), teste::LerTudo(IniErp(erp)),
                           platform::kLimiteArquivoIni + 1);
    PlataformaFalsa falsa;
    EXPECT_THROW(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui), ProgramaEncerrado);
    EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIniNaPasta});
}

// The fallback yields a folder only. The connection string still needs the ERP INI, so an
// installation can pass the first call and end at the second.
TEST(ObterPastaDados, DadosFallbackDoesNotHelpLerConfiguracao) {
    InstalacaoErp erp;
    erp.raiz.criarPasta("Dados");
    PlataformaFalsa falsa;
    EXPECT_NO_THROW(config::ObterPastaDados(erp.pastaPrograma(), falsa.ui));
    const std::string pastaPrograma = erp.ambiente().pastaPrograma();
    EXPECT_THROW(app::LerConfiguracao(falsa.ui, pastaPrograma).stringConexao(), ProgramaEncerrado);
    // Both calls share one fake, so the single message also shows that ObterPastaDados displayed
    // none.
    EXPECT_EQ(falsa.ui.mensagens, std::vector<MensagemMostrada>{kSemIni});
}

}  // namespace
}  // namespace melkora
