// The Windows program's database path end to end: melkoraAssistente.exe under Wine, with a
// Firebird client for Windows beside it as the ERP ships it (each folder that
// MELKORA_CLIENTES_FIREBIRD names), against the Firebird server on 127.0.0.1.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

#include "Apoio.h"
#include "AreaWine.h"
#include "support/BancoTeste.h"
#include "support/GuardaConectado.h"
#include "support/InstalacaoErp.h"
#include "support/ProxyTcp.h"

namespace melkora::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kExecutavel = "melkoraAssistente.exe";

// The text is converted from UTF-8 to itself, so iconv returns -1 at the first malformed or cut
// sequence. A CP1252 "é" is the single byte E9, which in UTF-8 must be followed by two
// continuation bytes; with an ordinary letter or the end of the text after it, the result is
// false. The output buffer is a little larger than the input, so lack of room is never mistaken
// for bad text. Empty and pure ASCII texts count as valid.
bool Utf8Valido(const std::string& texto) {
    iconv_t cd = ::iconv_open("UTF-8", "UTF-8");
    std::string copia = texto;
    char* entrada = copia.data();
    std::size_t restante = copia.size();
    std::string saida(texto.size() + 4, '\0');
    char* destino = saida.data();
    std::size_t livre = saida.size();
    const bool valido =
        ::iconv(cd, &entrada, &restante, &destino, &livre) != static_cast<size_t>(-1);
    ::iconv_close(cd);
    return valido;
}

// UTF-8 text in a Windows code page ("CP1252").
std::string ParaCodigo(const std::string& texto, const std::string& codigo) {
    // iconv_open takes the target encoding first and the source second. It signals an unknown
    // encoding with -1 cast to its handle type, not with a null pointer.
    iconv_t cd = ::iconv_open(codigo.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv não conhece " + codigo);
    }
    std::string copia = texto;
    char* entrada = copia.data();
    std::size_t restante = copia.size();
    // Four output bytes for each input byte, plus four, leave ample room for a single-byte code
    // page, so a failure below comes from the text and not from the buffer.
    std::string saida(texto.size() * 4 + 4, '\0');
    char* destino = saida.data();
    std::size_t livre = saida.size();
    const auto r = ::iconv(cd, &entrada, &restante, &destino, &livre);
    ::iconv_close(cd);
    // Only -1 is an error; any other result counts characters that iconv converted in a
    // non-reversible way, and these are accepted.
    if (r == static_cast<size_t>(-1)) {
        throw std::runtime_error("texto fora de " + codigo);
    }
    // iconv lowers `livre` by what it writes, so the difference is the length of the result.
    // "ação" has 6 bytes in UTF-8: the buffer gets 28, CP1252 needs 4, `livre` ends at 24 and the
    // string is cut to 4.
    saida.resize(saida.size() - livre);
    return saida;
}

// The parameter is the folder of one Firebird client. The static members live for the whole suite,
// so all clients and tests share one Wine desktop and one loopback site, while the database and
// the installation belong to a single test. A test that changes anything on the shared desktop
// must therefore leave it usable for the next one.
class BancoWindows : public ::testing::TestWithParam<std::string> {
protected:
    // Nothing is reported from here: a missing prerequisite goes into `falta_` and an exception
    // into `erroArea_`, and SetUp turns the first into a skip and the second into a failure of
    // each test.
    static void SetUpTestSuite() {
        const CompilacaoWindows compilacao = CompilacaoWindows::doAmbiente();
        falta_ = compilacao.faltando();
        if (!falta_.empty()) {
            return;
        }
        try {
            area_ = std::make_unique<AreaWine>(compilacao);
            // The system's ANSI code page, in which a Windows program may write its text files.
            std::string saida = area_->executar(
                {"reg", "query", "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage", "/v",
                 "ACP"});
            std::smatch m;
            // A reply line such as "ACP    REG_SZ    1252" yields "CP1252", a name that iconv
            // accepts. Without a match the name stays empty, which matters only when a notice
            // turns out not to be UTF-8.
            if (std::regex_search(saida, m, std::regex("ACP\\s+REG_SZ\\s+([0-9]+)"))) {
                paginaCodigo_ = "CP" + m[1].str();
            }
        } catch (const std::exception& erro) {
            erroArea_ = erro.what();
            return;
        }
        fs::create_directories(compilacao.artefatos());
        site_ = std::make_unique<InstalacaoErp>();
    }
    static void TearDownTestSuite() {
        // The Wine session is ended here and not by the destructors of static objects at process
        // exit, whose order against other statics would be hard to control.
        area_.reset();
        site_.reset();
    }

    void SetUp() override {
        // The skips come before the assertions, so a machine without the Windows build or without
        // a client reports skipped tests instead of failures. A skip or a fatal failure in SetUp
        // also keeps the test body from running, so bodies can use area(), instalacao() and
        // banco() without checking them.
        if (!falta_.empty()) {
            GTEST_SKIP() << falta_;
        }
        if (GetParam().empty()) {
            GTEST_SKIP() << "MELKORA_CLIENTES_FIREBIRD não indica cliente do Firebird para Windows "
                            "(scripts/testar-windows.sh os indica)";
        }
        ASSERT_TRUE(area_) << "a área de trabalho do Wine não começou: " << erroArea_;
        ASSERT_TRUE(fs::exists(GetParam() + "/fbclient.dll")) << GetParam();
        comecarDeNovo();
    }

    // A database and an installation of their own, as each test gets them.
    void comecarDeNovo() {
        // The old installation and database are released before the new ones are built. Assigning
        // directly would construct the new object first and have both alive for a moment.
        instalacao_.reset();
        banco_.reset();
        banco_ = std::make_unique<BancoTeste>(BancoTeste::Modo::Servidor);
        // When the test is marked as skipped while the database is being made, `instalacao_` stays
        // null. A caller outside SetUp has to check IsSkipped() before it goes on.
        if (IsSkipped()) {
            return;
        }
        instalacao_ = std::make_unique<InstalacaoWindows>(*area_);
        instalacao_->instalarCliente(GetParam());
        // This sets the defaults for a plain start: a direct connection to the server, the ERP INI
        // pointing at the server INI, and an update copy of the same time as the program, so that
        // no update is offered. A test that needs something else overwrites that piece before it
        // starts the program.
        instalacao_->escreverIniServidor("127.0.0.1:" + banco_->arquivo().string());
        instalacao_->escreverIniErp(instalacao_->iniServidor());
        instalacao_->prepararAtualizacao(false);
    }

    AreaWine& area() { return *area_; }
    InstalacaoWindows& instalacao() { return *instalacao_; }
    BancoTeste& banco() { return *banco_; }

    // The name of the client folder's parent goes into the file name, so runs with different
    // clients don't overwrite each other's images: with the client in "/cache/v/cliente", "vigia"
    // becomes "vigia-v.png".
    std::string artefato(const std::string& nome) const {
        return area_->compilacao().artefatos() + "/" + nome + "-" +
               fs::path(GetParam()).parent_path().filename().string() + ".png";
    }

    void salvar(const JanelaX& janela, const std::string& nome) {
        EXPECT_TRUE(CapturaEstavel(area().tela(), janela.geometria)
                        .save(QString::fromStdString(artefato(nome))));
    }

    // `erros` receives the program's standard error, where it echoes its message boxes; Caixas()
    // reads them back from there. The default argument "1" is the ID_USUARIO of the rows that most
    // tests insert, so a test with another user must pass that user's number.
    std::unique_ptr<Processo> iniciar(const std::string& erros,
                                      const std::vector<std::string>& argumentos = {"1"}) {
        return instalacao().iniciarPrograma(
            argumentos, erros,
            {"MELKORA_DB_USER=SYSDBA", "MELKORA_DB_PASSWORD=" + banco().parametros().senha,
             "MELKORA_HOST_SITE=" + site_->site.host()});
    }

    // The program's window with this title; answered with Enter as a user would, after its
    // screenshot.
    std::optional<JanelaX> responder(const std::string& titulo, const std::string& imagem,
                                     std::chrono::milliseconds limite = 30s) {
        const auto janela = area().janela(kExecutavel, titulo, limite);
        // A timeout is recorded as a non-fatal failure and gives an empty result, so the caller
        // decides with ASSERT_TRUE whether the test can continue.
        if (!janela) {
            ADD_FAILURE() << "a janela \"" << titulo << "\" não apareceu; janelas:\n"
                          << area().descrever();
            return std::nullopt;
        }
        // The screenshot has to come first, because Enter closes the window. "--sync" makes
        // xdotool wait until the focus has really changed; without it the key could reach another
        // window. The returned window describes the state before the answer and may no longer
        // exist.
        salvar(*janela, imagem);
        area().xdotool({"windowfocus", "--sync", std::to_string(janela->id)});
        area().xdotool({"key", "Return"});
        return janela;
    }

    // The Linux program's notice on the same database: started alone in an installation of its
    // own, ended once it has written it.
    std::string avisoLinux(const std::string& usuario = "1") {
        InstalacaoErp linux;
        linux.configurarBanco("127.0.0.1:" + banco().arquivo().string());
        // The presence of this file is carried over, not its content, so that both programs start
        // from comparable folders. A test that wants the file must create it before it calls
        // avisoLinux().
        if (fs::exists(instalacao().pastaPrograma() + "/melkoraMonitorDanfe.exe")) {
            linux.escreverNoPrograma("melkoraMonitorDanfe.exe", "");
        }
        const std::string programa = linux.programa();
        fs::copy_file(MELKORA_PROGRAMA, programa, fs::copy_options::overwrite_existing);
        // copy_file gives the copy a new modification time, so it is set back to the program's
        // own. Otherwise the update folder would seem to hold a newer version and the program
        // could go for the update instead of writing its notice.
        const std::string copia = linux.pastaAtualizacao() + "/melkoraAssistente";
        fs::copy_file(programa, copia, fs::copy_options::overwrite_existing);
        fs::last_write_time(copia, fs::last_write_time(programa));
        // The script stands first in the PATH given to the program, so a call to xdg-open ends at
        // once with success and opens nothing on the machine running the tests.
        const std::string bin = linux.raiz.criarPasta("bin");
        linux.raiz.escrever("bin/xdg-open", "#!/bin/sh\nexit 0\n");
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
        // The XDG base directory rules want the runtime folder to be accessible to its owner
        // alone, hence mode 0700.
        fs::permissions(linux.raiz.criarPasta("runtime"), fs::perms::owner_all);
        const std::string log = linux.raiz.criarPasta("log");
        Processo processo(Processo::Opcoes{
            {programa, usuario},
            AmbienteCom(
                {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8",
                 "XDG_RUNTIME_DIR=" + linux.raiz.caminho() + "/runtime",
                 "PATH=" + bin + ":" + std::getenv("PATH"),
                 "MELKORA_HOST_SITE=" + linux.site.host(), "MELKORA_DB_USER=SYSDBA",
                 "MELKORA_DB_PASSWORD=" + banco().parametros().senha, "MELKORA_LOG_DIR=" + log},
                {"MELKORA_", "QT_", "XDG_", "LC_", "LANG", "DISPLAY"})});
        const std::string registro =
            EsperarTexto(log + "/melkoraAssistente.log", "aviso gravado em", 60s);
        // The program would go on watching after its notice, so it is killed. That must wait for
        // the log line above, which says that the notice has been written; the file is read
        // afterwards.
        processo.matar();
        EXPECT_NE(registro.find("aviso gravado em"), std::string::npos) << registro;
        return Ler(linux.pastaPrograma() + "/melkoraAssistenteMSG.txt");
    }

    // The Windows notice is the Linux one, byte for byte: in UTF-8, or in the system's code page.
    void compararAviso(const std::string& linux) {
        // The encoding is decided from the Windows file itself. If it is valid UTF-8 the bytes are
        // compared directly; if not, the Linux text is converted to the system's code page first.
        // The check for an empty Linux notice keeps two empty files from passing as equal.
        const std::string windows = Ler(instalacao().arquivoAviso());
        ASSERT_FALSE(linux.empty());
        if (Utf8Valido(windows)) {
            EXPECT_EQ(windows, linux);
        } else {
            ASSERT_FALSE(paginaCodigo_.empty()) << "o Wine não disse a página de código";
            EXPECT_EQ(windows, ParaCodigo(linux, paginaCodigo_)) << paginaCodigo_;
        }
    }

    // Every Windows path in the log is written with "\".
    void caminhosComBarraInvertida() {
        const std::string log = Ler(instalacao().arquivoRegistro());
        // Each match runs from "Z:\" to the next space, quote or line end. A path joined as
        // "Z:\tmp\Dados/servidor.ini" matches whole and fails because of its "/".
        const std::regex caminho("Z:\\\\[^ \"\r\n]*");
        for (auto i = std::sregex_iterator(log.begin(), log.end(), caminho);
             i != std::sregex_iterator(); ++i) {
            EXPECT_EQ(i->str().find('/'), std::string::npos) << i->str();
        }
    }

    static inline std::unique_ptr<AreaWine> area_;
    static inline std::unique_ptr<InstalacaoErp>
        site_;  // its loopback site publishes every version
    static inline std::string falta_;
    static inline std::string erroArea_;
    // An iconv name such as "CP1252", or empty when the registry query gave no number.
    static inline std::string paginaCodigo_;
    std::unique_ptr<BancoTeste> banco_;
    std::unique_ptr<InstalacaoWindows> instalacao_;
};

// The user of the commercial department, warned of its pending operations; the server guard
// attached and nothing pending: the start-up is quiet.
void PrepararUsuarioComercial(BancoTeste& banco) {
    // User 1 is the one that iniciar() passes by default. The status row with ID 1 is what the
    // tests refer to later, when they insert operation 12 with status 1 to give the watch
    // something to announce.
    banco.script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_COMERCIAL, ST_AVISAR_PEND_DEPTO) "
        "values (1, 'ana.souza', 'S', 'S');\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, "
        "QT_DIAS_REGISTRAR_COB) values (1, 'S', '3');\n");
}

// A quiet start through a relay of the test's own; the watch announces an operation inserted
// while it runs; the relay is cut: the loss message, then the end.
TEST_P(BancoWindows, QuietStartWatchAnnouncesAndALostLinkEndsIt) {
    PrepararUsuarioComercial(banco());
    // The guard has to stay in scope for the whole run, since a quiet start expects it to be
    // attached.
    GuardaConectado guarda(banco().nome(), banco().parametros().senha);
    ProxyTcp proxy(3050);
    // The relay forwards to port 3050, the Firebird server's usual port, and the INI now names the
    // relay's port in the form "host/port:path". The program reads it at its start, so this comes
    // before iniciar(). The test's own inserts don't pass through the relay, so cutting it later
    // affects the program's link and not the test's.
    instalacao().escreverIniServidor("127.0.0.1/" + std::to_string(proxy.porta()) + ":" +
                                     banco().arquivo().string());
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros);
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
    ASSERT_NE(log.find("aviso gravado em " +
                       InstalacaoWindows::caminhoWindows(instalacao().arquivoAviso())),
              std::string::npos)
        << log << Ler(erros);
    compararAviso(avisoLinux());
    caminhosComBarraInvertida();

    banco().executar(
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (12, 1)");
    ASSERT_TRUE(responder("melkora Assistente", "vigia")) << Ler(erros);
    // A pause before the check, because a program that wrongly ended after the answer would need a
    // moment to do so.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(programa->emExecucao()) << Ler(erros);

    proxy.cortar(ProxyTcp::Corte::Fim);
    // The text starts with the box's title, as the echo on standard error has the form "title:
    // text". What follows "Erro: " depends on the failure, so only this beginning is compared.
    const std::string perda = "Aviso do Sistema: O sistema será finalizado. Erro: ";
    EXPECT_NE(EsperarTexto(erros, perda, 30s).find(perda), std::string::npos) << Ler(erros);
    responder("Aviso do Sistema", "conexao-perdida");
    EXPECT_TRUE(programa->esperar(15s).has_value()) << Ler(erros);
    const auto caixas = Caixas(erros);
    // Exactly one box: the watch's notice answered earlier is a window of another kind and doesn't
    // appear in this list.
    ASSERT_EQ(caixas.size(), 1u) << Ler(erros);
    EXPECT_EQ(caixas[0].rfind(perda, 0), 0u) << caixas[0];
    EXPECT_NE(Ler(instalacao().arquivoRegistro()).find("fim: código de saída"), std::string::npos);
}

// No window of the watch outlives the ERP: its box or notice left open, the ERP ended: the window
// closes within about 10 s and the program ends with the code the window would have given, with
// no other box.
TEST_P(BancoWindows, AWindowOfTheWatchLeftOpenStillEndsWithTheErp) {
    const std::string perda = "Aviso do Sistema: O sistema será finalizado. Erro: ";
    struct Caso {
        const char* nome;
        // Leaves the window open on the running program, through the relay when there is one.
        std::function<void(ProxyTcp*, const std::string& erros)> abrir;
        bool viaRele;
        int codigo;
        bool caixaPerda;  // the loss box is the only box; otherwise there is none
    };
    const Caso casos[] = {
        {"the lost link's box, the relay cut",
         [&perda](ProxyTcp* proxy, const std::string& erros) {
             proxy->cortar(ProxyTcp::Corte::Reset);
             ASSERT_NE(EsperarTexto(erros, perda, 30s).find(perda), std::string::npos)
                 << Ler(erros);
         },
         true, 1, true},
        {"the watch's notice",
         [this](ProxyTcp*, const std::string&) {
             banco().executar(
                 "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values "
                 "(12, 1)");
             ASSERT_TRUE(area().janela(kExecutavel, "melkora Assistente", 30s))
                 << area().descrever();
         },
         false, 0, false},
    };
    bool primeiro = true;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // SetUp has already prepared the first case. std::exchange returns true on the first pass,
        // which skips the block, and false from then on, so each later case gets a fresh database
        // and installation. By then the previous pass has destroyed its processes, relay and
        // guard.
        if (!std::exchange(primeiro, false)) {
            comecarDeNovo();
            ASSERT_FALSE(IsSkipped());
        }
        PrepararUsuarioComercial(banco());
        GuardaConectado guarda(banco().nome(), banco().parametros().senha);
        // Declared before the program, so the relay is destroyed after it and the link isn't cut
        // while a pass is being cleaned up.
        std::optional<ProxyTcp> proxy;
        if (caso.viaRele) {
            proxy.emplace(3050);
            instalacao().escreverIniServidor("127.0.0.1/" + std::to_string(proxy->porta()) + ":" +
                                             banco().arquivo().string());
        }
        auto erp = instalacao().iniciarErp();
        const std::string erros = instalacao().arquivo("programa.err");
        auto programa = iniciar(erros);
        const std::string log =
            EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
        ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);

        caso.abrir(proxy ? &*proxy : nullptr, erros);
        // An ASSERT inside the lambda leaves only the lambda, so its failure has to be picked up
        // here to stop the test.
        if (HasFatalFailure()) {
            return;
        }
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(programa->emExecucao()) << Ler(erros);

        const auto fim = std::chrono::steady_clock::now();
        erp->matar();
        // The wait of 15 s is longer than the limit of 11.5 s checked next, so a slow end still
        // gives its exit code and is reported as slow. A timeout gives an empty optional, which
        // equals no code.
        EXPECT_EQ(programa->esperar(15s), std::optional<int>(caso.codigo)) << Ler(erros);
        EXPECT_LT(std::chrono::steady_clock::now() - fim, 11500ms);
        const auto caixas = Caixas(erros);
        // The loss box was echoed when it opened, before the ERP ended, so it is still in the
        // list; the end of the ERP must not add a second one. The notice case must have none at
        // all.
        if (caso.caixaPerda) {
            ASSERT_EQ(caixas.size(), 1u) << Ler(erros);
            EXPECT_EQ(caixas[0].rfind(perda, 0), 0u) << caixas[0];
        } else {
            EXPECT_EQ(caixas, std::vector<std::string>{}) << Ler(erros);
        }
        const std::string registro = Ler(instalacao().arquivoRegistro());
        EXPECT_NE(
            registro.find("o ERP não está mais em execução: a caixa aberta fecha e o programa sai"),
            std::string::npos)
            << registro;
        EXPECT_NE(registro.find("fim: código de saída " + std::to_string(caso.codigo)),
                  std::string::npos)
            << registro;
    }
}

// The watch's notice closed from outside, by a click that UI automation sends to its button:
// the watch wakes, so "DESCONECTAR" still ends the program.
TEST_P(BancoWindows, ANoticeClosedFromOutsideLeavesTheWatchAwake) {
    PrepararUsuarioComercial(banco());
    GuardaConectado guarda(banco().nome(), banco().parametros().senha);
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros);
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
    ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);

    banco().executar(
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (12, 1)");
    ASSERT_TRUE(area().janela(kExecutavel, "melkora Assistente", 30s)) << area().descrever();
    const std::string automacao = instalacao().pastaPrograma() + "/automacao.exe";
    fs::copy_file(area().compilacao().auxiliar(), automacao);
    // The click comes from a separate process, which gets the window to act on through its
    // environment. Its exit code is checked before going on, because the rest of the test makes
    // sense only once the notice has been closed this way.
    auto clique = area().iniciar({automacao}, {"AUXILIAR_CLICAR=TfrmMensagem1"});
    ASSERT_EQ(clique->esperar(30s), std::optional<int>(0)) << area().descrever();

    // The stream is a temporary, so the file is complete and closed at the end of this statement,
    // before the wait begins. Opening it this way also replaces whatever the file held.
    std::ofstream(instalacao().pastaDados() + "/Conectado.txt", std::ios::binary)
        << "DESCONECTAR\r\n";
    EXPECT_EQ(programa->esperar(25s), std::optional<int>(0)) << Ler(erros);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// Pending work for every check that needs no file of its own: each reports its line, and the
// notice is the Linux program's.
TEST_P(BancoWindows, EveryCheckReportsAsOnLinux) {
    // Dates are relative to current_date, so the rows keep the same age on whatever day the test
    // runs. Note 99 in MOV_NFE has no row in MOV_NF_COMERCIO, which holds 1 and 2, while 'K1'
    // belongs to note 1; the line expected below counts one excluded NF-e.
    banco().script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_FINANCEIRO, ST_FATURAMENTO, "
        "ST_COMERCIAL, ST_AVISAR_PEND_DEPTO) values (1, 'ana.souza', 'S', 'S', 'S', 'N');\n"
        "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, "
        "QT_DIAS_REGISTRAR_COB) values (1, 'S', '3');\n"
        "insert into TMP_NAT_OPERACAO_USUARIO (ID_NAT_OPERACAO, ID_USUARIO) values (5102, 1);\n"
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_ST_NF, "
        "ID_DOC_DUPLICA2, DT_EMISSAO) values (1, 5102, 1, 5, current_date - 10);\n"
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_NAT_OPERACAO, ID_ST_NF, "
        "ID_DOC_DUPLICA2, DT_EMISSAO) values (2, 5102, 3, 0, current_date - 1);\n"
        "insert into MOV_FINANCEIRO (ID_MOV_FINANCEIRO, ID_TP_MOV_FINANC, ID_TP_PAGTO, "
        "DT_EMISSAO, DT_VENCTO, VL_BAIXA) values (1, 2, -2, current_date - 10, current_date + "
        "20, 350);\n"
        "insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, "
        "QT_MEDIA_RESPOSTA_NFE, ID_AMBIENTE_NFE) values (1, 'K1', 204, 0, 1);\n"
        "insert into MOV_NFE (ID_NF_COMERCIO, CD_CHAVE_ACESSO_NFE, CD_ST_NFE, "
        "QT_MEDIA_RESPOSTA_NFE, NO_PROTOCOLO_NFE, ID_AMBIENTE_NFE) values (99, 'K2', 100, 1, "
        "'p', -262);\n"
        "insert into MOV_NFE_INUTIL (ID_NFE_INUTIL, CD_RESPOSTA) values (1, null);\n");
    // Written before either program starts, since avisoLinux() looks for this file and gives the
    // Linux installation one too.
    std::ofstream(instalacao().pastaPrograma() + "/melkoraMonitorDanfe.exe") << "MZ";
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros);
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
    ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);

    const std::string aviso = avisoLinux();
    // A known line is looked for in the Linux notice first, so the comparison that follows can't
    // succeed merely because both programs reported too little.
    EXPECT_NE(aviso.find("7)Existem 1 NF-e que foram excluídas"), std::string::npos) << aviso;
    compararAviso(aviso);
    EXPECT_TRUE(programa->emExecucao());
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// The program leaves, quietly and with code 0, when the data folder says "DESCONECTAR" and
// when the ERP ends.
TEST_P(BancoWindows, EndsOnDesconectarAndWithTheErp) {
    PrepararUsuarioComercial(banco());
    GuardaConectado guarda(banco().nome(), banco().parametros().senha);
    for (const bool desconectar : {true, false}) {
        SCOPED_TRACE(desconectar ? "DESCONECTAR" : "the ERP ends");
        // Both passes share one installation. A "DESCONECTAR" left by the first would end the
        // second at once, and the old log already holds the line that EsperarTexto waits for.
        // Removing a file that doesn't exist is not an error.
        fs::remove(instalacao().pastaDados() + "/Conectado.txt");
        fs::remove(instalacao().arquivoRegistro());
        auto erp = instalacao().iniciarErp();
        const std::string erros = instalacao().arquivo(desconectar ? "desconectar.err" : "erp.err");
        auto programa = iniciar(erros);
        const std::string log =
            EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
        ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);
        ASSERT_TRUE(programa->emExecucao()) << Ler(erros);

        if (desconectar) {
            std::ofstream(instalacao().pastaDados() + "/Conectado.txt", std::ios::binary)
                << "DESCONECTAR\r\n";
        } else {
            erp->matar();
        }
        EXPECT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);
        EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
        EXPECT_NE(Ler(instalacao().arquivoRegistro()).find("fim: código de saída 0"),
                  std::string::npos);
    }
}

// A user restricted to the products on sale: the start-up rebuilds the user's product access,
// with its progress window, and goes on.
TEST_P(BancoWindows, RestrictedUsersProductAccessIsRebuiltWithItsProgressWindow) {
    // The rebuild must last long enough for its window to be found and captured, so a much smaller
    // number could make the test miss it.
    constexpr int kProdutos = 3000;
    banco().script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_VENDA) "
        "values (5, 'Bia', 'bia', 'S');\n"
        "execute block as declare i integer = 1; begin while (i <= " +
        std::to_string(kProdutos) +
        ") do begin insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (:i, 'S'); i = i + 1; "
        "end end;\n");
    GuardaConectado guarda(banco().nome(), banco().parametros().senha);
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros, {"5"});
    const auto progresso = area().janela(kExecutavel, "Aguarde ...", 60s);
    ASSERT_TRUE(progresso) << area().descrever() << Ler(erros)
                           << Ler(instalacao().arquivoRegistro());
    salvar(*progresso, "progresso-produtos");
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 120s);
    ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);
    // The window is followed by its id, not its title, and may either disappear or just become
    // hidden; the condition is false in both cases.
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == progresso->id && j.visivel; }, 5s));
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);

    // The count uses a connection of the test's own, which sees committed rows only, so it also
    // shows that the program committed its work.
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco().nome(), banco().parametros());
    fb::Consulta consulta(conexao);
    consulta.sql("select count(*) as N from CAD_PRODUTO_USUARIO where ID_USUARIO = 5");
    consulta.abrir();
    EXPECT_EQ(consulta.inteiro("N"), kProdutos);
    EXPECT_TRUE(programa->emExecucao());
}

// The session's end (a logoff) during a long rebuild of a restricted user's product access,
// while the GUI thread reads no messages: the program stops as on a signal, within the 5 s that
// Windows waits, restores the rows it had marked and has not reached, and the next start is
// quiet.
TEST_P(BancoWindows, TheSessionsEndDuringTheRebuildEndsItAndLeavesNoRowMarked) {
    constexpr int kProdutos = 20000;
    constexpr int kJaListados = 200;  // the last ones: still marked when the stop comes
    // One block executed on the server inserts all the products. From i = 19801 to 20000 it also
    // lists the product for the user with status 'M', which gives the rebuild 200 existing rows at
    // the end of its range.
    banco().script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_VENDA) "
        "values (5, 'Bia', 'bia', 'S');\n"
        "execute block as declare i integer = 1; begin while (i <= " +
        std::to_string(kProdutos) +
        ") do begin insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (:i, 'S'); if (i > " +
        std::to_string(kProdutos - kJaListados) +
        ") then insert into CAD_PRODUTO_USUARIO (ID_USUARIO, ID_PRODUTO, ST_SITUACAO) values (5, "
        ":i, 'M'); i = i + 1; end end;\n");
    GuardaConectado guarda(banco().nome(), banco().parametros().senha);
    // `condicao` is appended to the where clause as it is, so it must be empty or begin with "
    // and". Each call opens a new connection and therefore sees what is committed at that moment.
    auto contar = [&](const std::string& condicao) {
        fb::Conexao conexao(fb::carregarCliente());
        conexao.conectar(banco().nome(), banco().parametros());
        fb::Consulta consulta(conexao);
        consulta.sql("select count(*) as N from CAD_PRODUTO_USUARIO where ID_USUARIO = 5" +
                     condicao);
        consulta.abrir();
        return consulta.inteiro("N");
    };

    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("sessao.err");
    auto programa = iniciar(erros, {"5"});
    const auto progresso = area().janela(kExecutavel, "Aguarde ...", 60s);
    ASSERT_TRUE(progresso) << area().descrever() << Ler(erros)
                           << Ler(instalacao().arquivoRegistro());
    // The clock starts once the progress window is up, that is, with the rebuild under way, and
    // just before the session is told to end.
    const auto inicio = std::chrono::steady_clock::now();
    auto fimSessao = area().iniciar({"wineboot", "--end-session"}, {});
    // Waiting longer than the allowed 5 s lets a late exit be measured and recorded instead of
    // ending as a bare timeout.
    const auto codigo = programa->esperar(15s);
    const auto demora = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - inicio);
    RecordProperty("demora_ms", static_cast<int>(demora.count()));
    const std::string log = Ler(instalacao().arquivoRegistro());
    ASSERT_TRUE(codigo.has_value()) << log << Ler(erros);
    EXPECT_LT(demora, 5s) << log;
    EXPECT_EQ(*codigo, 0) << log;
    // Stopped inside the rebuild, not after it.
    EXPECT_NE(log.find("fim da sessão do Windows"), std::string::npos) << log;
    EXPECT_EQ(log.find("produtos do usuário: "), std::string::npos) << log;
    // No row may keep the mark 'A', and the user must have fewer rows than there are products. A
    // full 20000 would mean that the rebuild had finished before the stop, and the test would have
    // shown nothing about an interruption.
    EXPECT_EQ(contar(" and ST_SITUACAO = 'A'"), 0);
    EXPECT_LT(contar(""), kProdutos);
    // The session's end must be over before the next start, or it could reach the new process as
    // well.
    fimSessao->esperar(30s);

    // The next start warns of nothing and rebuilds them all.
    fs::remove(instalacao().arquivoRegistro());
    if (!erp->emExecucao()) {
        erp = instalacao().iniciarErp();
    }
    const std::string erros2 = instalacao().arquivo("depois.err");
    auto depois = iniciar(erros2, {"5"});
    const std::string log2 = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 180s);
    ASSERT_NE(log2.find("aviso gravado em"), std::string::npos) << log2 << Ler(erros2);
    EXPECT_NE(log2.find("produtos do usuário: OK"), std::string::npos) << log2;
    EXPECT_EQ(Caixas(erros2), std::vector<std::string>{}) << Ler(erros2);
    // The total equals the number of products, so the rows listed before the interruption were
    // neither lost nor doubled.
    EXPECT_EQ(contar(""), kProdutos);
    EXPECT_EQ(contar(" and ST_SITUACAO = 'A'"), 0);
}

// A newer copy of the program in the update folder: the notice, then the updater from that
// folder with the folders and the program's name, and the end.
TEST_P(BancoWindows, NewerCopyInTheUpdateFolderIsHandedToTheUpdater) {
    PrepararUsuarioComercial(banco());
    // Replaces the update copy that SetUp made with the program's own time.
    instalacao().prepararAtualizacao(true);
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros);
    const auto aviso = area().janela(kExecutavel, "Aviso do Sistema", 60s);
    ASSERT_TRUE(aviso) << area().descrever() << Ler(erros);
    // The notice is captured but not answered: the program has to end with code 0 within the wait
    // below without any key.
    salvar(*aviso, "atualizacao");
    EXPECT_EQ(programa->esperar(30s), std::optional<int>(0)) << Ler(erros);

    // Whichever way it was started, the updater got these words after its own name.
    const std::string registro = EsperarTexto(instalacao().registroAtualizador(), "\n", 20s);
    const std::string linha = registro.substr(0, registro.find('\n'));
    std::string atualizacao = InstalacaoWindows::caminhoWindows(instalacao().pastaAtualizacao());
    std::string programaPasta = InstalacaoWindows::caminhoWindows(instalacao().pastaPrograma());
    const std::string esperado =
        " @F1 @M" + atualizacao + " @E" + programaPasta + " @AmelkoraAssistente.exe";
    // The beginning of the line varies with the way the updater was started, so the end is
    // compared. The length check must come first: with a shorter line the unsigned subtraction
    // would wrap to a huge position and substr would throw.
    ASSERT_GE(linha.size(), esperado.size()) << registro;
    EXPECT_EQ(linha.substr(linha.size() - esperado.size()), esperado) << registro;
    EXPECT_NE(linha.find("melkoraAtualizador.exe"), std::string::npos) << registro;
    // The hand-over takes the place of the normal start, so no notice file may have been written.
    EXPECT_FALSE(fs::exists(instalacao().arquivoAviso()));
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// Runs each test once for each client folder in the variable, with the suffix from NomeDaVersao
// telling the runs apart in the report.
INSTANTIATE_TEST_SUITE_P(Clientes, BancoWindows,
                         ::testing::ValuesIn(PastasDoAmbiente("MELKORA_CLIENTES_FIREBIRD")),
                         NomeDaVersao);

}  // namespace
}  // namespace melkora::teste
