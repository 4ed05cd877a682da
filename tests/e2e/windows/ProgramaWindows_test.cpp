// The Windows program end to end: the cross-built melkoraAssistente.exe under Wine, on a
// private X server with a tray host, looked at and clicked from outside. These starts reach no
// database (BancoWindows_test.cpp has those): the runs that stay resident are the ones whose
// start-up stopped on an error (a user id that is no number).
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Apoio.h"
#include "AreaWine.h"

namespace melkora::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kExecutavel = "melkoraAssistente.exe";
const std::string kIdInvalido = "melkora Assistente: '12abc' não é um valor inteiro válido";

std::string Ler(const std::string& caminho) {
    return EsperarTexto(caminho, "", 0ms);
}

QPoint Centro(const QRect& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

class ProgramaWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const CompilacaoWindows compilacao = CompilacaoWindows::doAmbiente();
        falta_ = compilacao.faltando();
        if (!falta_.empty()) {
            return;
        }
        try {
            area_ = std::make_unique<AreaWine>(compilacao);
        } catch (const std::exception& erro) {
            erroArea_ = erro.what();
            return;
        }
        fs::create_directories(compilacao.artefatos());
    }
    static void TearDownTestSuite() { area_.reset(); }

    void SetUp() override {
        if (!falta_.empty()) {
            GTEST_SKIP() << falta_;
        }
        ASSERT_TRUE(area_) << "a área de trabalho do Wine não começou: " << erroArea_;
        instalacao_ = std::make_unique<InstalacaoWindows>(*area_);
    }

    AreaWine& area() { return *area_; }
    InstalacaoWindows& instalacao() { return *instalacao_; }

    std::string artefato(const std::string& nome) const {
        return area_->compilacao().artefatos() + "/" + nome;
    }

    // The box that the program shows with this title, answered with Enter as a user would
    // (saved first as `imagem` when one is named).
    std::optional<JanelaX> responderCaixa(Processo& programa, const std::string& titulo,
                                          const std::string& imagem = {}) {
        const auto caixa = area().janela(kExecutavel, titulo, 20s);
        if (!caixa) {
            ADD_FAILURE() << "a caixa \"" << titulo << "\" não apareceu; janelas:\n"
                          << area().descrever();
            return std::nullopt;
        }
        if (!imagem.empty()) {
            EXPECT_TRUE(CapturaEstavel(area().tela(), caixa->geometria)
                            .save(QString::fromStdString(artefato(imagem))));
        }
        EXPECT_TRUE(programa.emExecucao());  // until the user answers
        area().xdotool({"windowfocus", "--sync", std::to_string(caixa->id)});
        area().xdotool({"key", "Return"});
        return caixa;
    }

    // Right-clicks the icon; the menu that opens.
    JanelaX abrirMenu(const JanelaX& icone) {
        const QPoint centro = Centro(icone.geometria);
        area().xdotool({"mousemove", "--sync", std::to_string(centro.x()),
                        std::to_string(centro.y()), "click", "3"});
        const auto menu = area().menu(kExecutavel, 10s);
        if (!menu) {
            throw std::runtime_error("o menu do ícone não abriu; janelas:\n" + area().descrever());
        }
        return *menu;
    }

    void clicar(const QPoint& ponto) {
        area().xdotool({"mousemove", "--sync", std::to_string(ponto.x()), std::to_string(ponto.y()),
                        "click", "1"});
    }

private:
    static inline std::unique_ptr<AreaWine> area_;
    static inline std::string falta_;
    static inline std::string erroArea_;
    std::unique_ptr<InstalacaoWindows> instalacao_;
};

// The first instance is one whose start-up stopped: it stays resident all the same.
TEST_F(ProgramaWindows, SecondStartIsRefused) {
    auto erp = instalacao().iniciarErp();
    const std::string errosPrimeiro = instalacao().arquivo("primeiro.err");
    auto primeiro = instalacao().iniciarPrograma({"12abc"}, errosPrimeiro);
    ASSERT_NE(EsperarTexto(errosPrimeiro, kIdInvalido, 30s).find(kIdInvalido), std::string::npos)
        << Ler(errosPrimeiro);

    const std::string errosSegundo = instalacao().arquivo("segundo.err");
    auto segundo = instalacao().iniciarPrograma({"1"}, errosSegundo);
    const std::string linha = "Aviso do sistema: O melkora Assistente já está em execução";
    EXPECT_NE(EsperarTexto(errosSegundo, linha, 30s).find(linha), std::string::npos)
        << Ler(errosSegundo);
    responderCaixa(*segundo, "Aviso do sistema", "segunda-instancia.png");
    EXPECT_EQ(segundo->esperar(10s), std::optional<int>(0)) << Ler(errosSegundo);
    EXPECT_EQ(Caixas(errosSegundo), std::vector<std::string>{linha});

    // Nothing of the first one's is touched, and the first goes on.
    EXPECT_TRUE(primeiro->emExecucao());
    EXPECT_FALSE(fs::exists(instalacao().arquivoAviso()));
    const std::string log = Ler(instalacao().arquivoRegistro());
    EXPECT_NE(log.find("outra instância já está em execução"), std::string::npos) << log;
    EXPECT_EQ(log.find("INI do ERP"), std::string::npos) << log;
}

// The server INI cannot be found: the message, then the end, before any connection.
TEST_F(ProgramaWindows, MissingServerIniEndsWithItsMessage) {
    enum class Preparo { SemIniErp, IniErpNomeiaArquivoAusente, Erp4SemSeuIni };
    struct Caso {
        const char* nome;
        Preparo preparo;
    };
    const Caso casos[] = {
        {"no ERP INI beside the program", Preparo::SemIniErp},
        {"the ERP INI names a file that does not exist", Preparo::IniErpNomeiaArquivoAusente},
        {"melkoraempresa4.exe present: its INI is the one read, and it is missing",
         Preparo::Erp4SemSeuIni},
    };
    const std::string linha = "Aviso do Sistema: Não foi encontrado o arquivo de inicialização";
    // With the ERP gone the box would close by itself.
    auto erp = instalacao().iniciarErp();
    bool primeiro = true;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        instalacao().escreverIniServidor();
        switch (caso.preparo) {
            case Preparo::SemIniErp:
                instalacao().removerIniErp();
                break;
            case Preparo::IniErpNomeiaArquivoAusente:
                instalacao().escreverIniErp(instalacao().pastaDados() + "/ausente.ini");
                break;
            case Preparo::Erp4SemSeuIni:
                instalacao().escreverIniErp(instalacao().iniServidor());
                std::ofstream(instalacao().pastaPrograma() + "/melkoraempresa4.exe") << "MZ";
                break;
        }
        const std::string erros = instalacao().arquivo(
            std::string("ini-") + std::to_string(static_cast<int>(caso.preparo)) + ".err");
        auto programa = instalacao().iniciarPrograma({"1"}, erros);
        EXPECT_NE(EsperarTexto(erros, linha, 30s).find(linha), std::string::npos) << Ler(erros);
        responderCaixa(*programa, "Aviso do Sistema", primeiro ? "sem-ini-servidor.png" : "");
        primeiro = false;
        EXPECT_EQ(programa->esperar(10s), std::optional<int>(1)) << Ler(erros);
        EXPECT_EQ(Caixas(erros), std::vector<std::string>{linha});
        EXPECT_FALSE(fs::exists(instalacao().arquivoAviso()));
    }
    EXPECT_EQ(Ler(instalacao().arquivoRegistro()).find("conectando"), std::string::npos);
}

// No fbclient.dll beside the program nor in the system: the connection message names why.
TEST_F(ProgramaWindows, MissingFirebirdClientGivesTheConnectionMessageWithTheReason) {
    auto erp = instalacao().iniciarErp();
    instalacao().escreverIniServidor();
    instalacao().escreverIniErp(instalacao().iniServidor());
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = instalacao().iniciarPrograma({"1"}, erros);
    const std::string inicio =
        "Aviso do Sistema: O Sistema não conseguiu conectar com a base de dados. EIBClientError: "
        "Biblioteca cliente do Firebird não encontrada: fbclient.dll: ";
    EXPECT_NE(EsperarTexto(erros, inicio, 30s).find(inicio), std::string::npos) << Ler(erros);
    responderCaixa(*programa, "Aviso do Sistema", "sem-cliente-firebird.png");
    EXPECT_EQ(programa->esperar(10s), std::optional<int>(1)) << Ler(erros);

    const auto caixas = Caixas(erros);
    ASSERT_EQ(caixas.size(), 1u) << Ler(erros);
    EXPECT_EQ(caixas[0].rfind(inicio, 0), 0u) << caixas[0];
    EXPECT_GT(caixas[0].size(), inicio.size() + 3) << "sem o motivo: " << caixas[0];
    EXPECT_FALSE(fs::exists(instalacao().arquivoAviso()));
    const std::string log = Ler(instalacao().arquivoRegistro());
    EXPECT_NE(
        log.find("conectando a \"" + InstalacaoWindows::caminhoWindows(instalacao().pastaDados()) +
                 "\\MELKORA.FDB\""),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("fim: código de saída 1"), std::string::npos) << log;
}

// A user id that is no number stops the start-up at once with the error box; the program stays
// (its box open) while the ERP runs, and ends as a failed start within about 10 s once the ERP
// is gone.
TEST_F(ProgramaWindows, BadUserIdStaysUntilTheErpEnds) {
    instalacao().escreverIniServidor();
    instalacao().escreverIniErp(instalacao().iniServidor());
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = instalacao().iniciarPrograma({"12abc"}, erros);
    ASSERT_NE(EsperarTexto(erros, kIdInvalido, 30s).find(kIdInvalido), std::string::npos)
        << Ler(erros);
    const auto caixa = area().janela(kExecutavel, "melkora Assistente", 20s);
    ASSERT_TRUE(caixa) << area().descrever();
    EXPECT_TRUE(CapturaEstavel(area().tela(), caixa->geometria)
                    .save(QString::fromStdString(artefato("id-invalido.png"))));

    // A tick comes while the ERP runs: the program stays.
    std::this_thread::sleep_for(11s);
    ASSERT_TRUE(programa->emExecucao()) << Ler(erros);
    ASSERT_TRUE(erp->emExecucao());

    const auto fim = std::chrono::steady_clock::now();
    erp->matar();
    const auto codigo = programa->esperar(15s);
    const auto demora = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - fim);
    RecordProperty("demora_ms", static_cast<int>(demora.count()));
    EXPECT_EQ(codigo, std::optional<int>(1)) << Ler(erros);
    EXPECT_LT(demora, 11s);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{kIdInvalido});

    // No configuration was read, no notice written.
    EXPECT_FALSE(fs::exists(instalacao().arquivoAviso()));
    const std::string log = Ler(instalacao().arquivoRegistro());
    EXPECT_EQ(log.find("INI do ERP"), std::string::npos) << log;
    EXPECT_NE(log.find("fim: código de saída 1"), std::string::npos) << log;
}

// After the error box the program lives in the tray: the icon, its menu, the About window,
// and "Sair".
TEST_F(ProgramaWindows, TrayIconMenuAboutWindowAndExit) {
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = instalacao().iniciarPrograma({"12abc"}, erros);
    ASSERT_NE(EsperarTexto(erros, kIdInvalido, 30s).find(kIdInvalido), std::string::npos)
        << Ler(erros);
    const auto caixa = responderCaixa(*programa, "melkora Assistente");
    ASSERT_TRUE(caixa);

    const auto icone = area().iconeBandeja(20s);  // Wine docks it after a few seconds
    ASSERT_TRUE(icone) << area().descrever();
    EXPECT_TRUE(CapturaEstavel(area().tela(), icone->geometria)
                    .save(QString::fromStdString(artefato("bandeja-icone.png"))));

    // The menu: "&Abrir melkora Assistente", a separator, "&Sair".
    JanelaX menu = abrirMenu(*icone);
    EXPECT_TRUE(CapturaEstavel(area().tela(), menu.geometria)
                    .save(QString::fromStdString(artefato("bandeja-menu.png"))));
    clicar(menu.geometria.topLeft() + QPoint(menu.geometria.width() / 2, 10));
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == menu.id && j.visivel; }, 5s));

    const auto sobre = area().janela(kExecutavel, "melkora Assistente", 10s, caixa->id);
    ASSERT_TRUE(sobre) << area().descrever();
    // Wine maps the client area: without a window manager there is no frame.
    EXPECT_EQ(sobre->geometria.size(), QSize(490, 208));
    EXPECT_TRUE(CapturaEstavel(area().tela(), sobre->geometria)
                    .save(QString::fromStdString(artefato("sobre.png"))));
    // "&Minimizar", at the lower right corner, closes it.
    clicar(sobre->geometria.bottomRight() - QPoint(45, 20));
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == sobre->id && j.visivel; }, 5s))
        << area().descrever();

    // Each opening is a new window, closed with Escape as any dialog.
    menu = abrirMenu(*icone);
    clicar(menu.geometria.topLeft() + QPoint(menu.geometria.width() / 2, 10));
    const auto segunda = area().janela(kExecutavel, "melkora Assistente", 10s, sobre->id);
    ASSERT_TRUE(segunda) << area().descrever();
    EXPECT_NE(segunda->id, caixa->id);
    area().xdotool({"windowfocus", "--sync", std::to_string(segunda->id)});
    area().xdotool({"key", "Escape"});
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == segunda->id && j.visivel; }, 5s))
        << area().descrever();
    EXPECT_TRUE(programa->emExecucao());

    menu = abrirMenu(*icone);
    clicar(menu.geometria.bottomLeft() + QPoint(menu.geometria.width() / 2, -10));
    EXPECT_EQ(programa->esperar(10s), std::optional<int>(0)) << Ler(erros);
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == icone->id && j.visivel; }, 10s))
        << area().descrever();
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{kIdInvalido});
}

// Windows programs run from here with their output in a pipe or on a terminal: the desktop's
// Wine session and the environment the tests' own runs get, and `extras`.
std::vector<std::string> AmbienteWine(AreaWine& area, const std::vector<std::string>& extras) {
    std::vector<std::string> itens = {
        "DISPLAY=" + area.display(),
        "WINEPREFIX=" + area.compilacao().prefixoWine(),
        "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree=d;mshtml=d;winemenubuilder.exe=d",
    };
    itens.insert(itens.end(), extras.begin(), extras.end());
    return AmbienteCom(itens, {"MELKORA_", "WINE", "AUXILIAR_", "LANG", "LC_", "LOCPATH"});
}

// At a command prompt "melkoraAssistente --verificar" finds the console program beside the
// window program first: the prompt waits for it, its report reads right on the console (Wine
// makes the terminal of script(1) the console and shows it in UTF-8), and the exit code is the
// verdict's, on a console as in a pipe.
TEST_F(ProgramaWindows, TheSelfCheckAnswersAtACommandPromptWithItsVerdict) {
    fs::copy_file(area().compilacao().pasta + "/melkoraAssistente.com",
                  instalacao().pastaPrograma() + "/melkoraAssistente.com");
    instalacao().escreverIniServidor();
    instalacao().escreverIniErp(instalacao().iniServidor());
    const std::string pasta = InstalacaoWindows::caminhoWindows(instalacao().pastaPrograma());
    ASSERT_EQ(pasta.find(' '), std::string::npos) << pasta;
    const auto ambiente = AmbienteWine(
        area(),
        {"MELKORA_LOG_DIR=" + InstalacaoWindows::caminhoWindows(instalacao().arquivo("log")),
         "LC_ALL=C.UTF-8"});
    const std::string prompt = "cd /d " + pasta + " && melkoraAssistente --verificar 1";

    std::string console;
    const int codigoConsole = Executar(
        {"script", "-qefc", "wine cmd /c '" + prompt + "'", "/dev/null"}, ambiente, 90s, &console);
    EXPECT_EQ(codigoConsole, 1) << console;
    EXPECT_NE(console.find("OK     INI do ERP: " + pasta + "\\melkoraempresa.ini"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("FALHA  Conexão: "), std::string::npos) << console;
    EXPECT_NE(console.find("Veredito: FALHA (código 1): a inicialização pararia"),
              std::string::npos)
        << console;

    std::string json;
    const int codigoJson =
        Executar({"wine", "cmd", "/c", prompt + " --json"}, ambiente, 90s, &json);
    EXPECT_EQ(codigoJson, 1) << json;
    EXPECT_EQ(json.rfind("{\"itens\":[{\"item\":\"INI do ERP\"", 0), 0u) << json;
    EXPECT_NE(json.find("\"veredito\":\"falha\",\"codigo\":1}"), std::string::npos) << json;

    const std::string log = Ler(instalacao().arquivoRegistro());
    EXPECT_NE(log.find("fim: código de saída 1"), std::string::npos) << log;
}

// A start with a user id at a command prompt also finds the console front first: it hands the
// start to the window program, detached, and the prompt returns at once; the program runs on
// (its box of the bad user id) until the ERP ends.
TEST_F(ProgramaWindows, AStartAtACommandPromptIsHandedToTheWindowProgram) {
    fs::copy_file(area().compilacao().pasta + "/melkoraAssistente.com",
                  instalacao().pastaPrograma() + "/melkoraAssistente.com");
    instalacao().escreverIniServidor();
    instalacao().escreverIniErp(instalacao().iniServidor());
    auto erp = instalacao().iniciarErp();
    const std::string pasta = InstalacaoWindows::caminhoWindows(instalacao().pastaPrograma());
    const auto ambiente = AmbienteWine(
        area(),
        {"MELKORA_LOG_DIR=" + InstalacaoWindows::caminhoWindows(instalacao().arquivo("log"))});
    const auto inicio = std::chrono::steady_clock::now();
    std::string saida;
    const int codigo =
        Executar({"wine", "cmd", "/c", "cd /d " + pasta + " && melkoraAssistente 12abc"}, ambiente,
                 60s, &saida);
    const auto demora = std::chrono::steady_clock::now() - inicio;
    EXPECT_EQ(codigo, 0) << saida;
    EXPECT_LT(demora, 10s);
    const auto caixa = area().janela(kExecutavel, "melkora Assistente", 30s);
    ASSERT_TRUE(caixa) << area().descrever();
    EXPECT_NE(EsperarTexto(instalacao().arquivoRegistro(), "12abc", 10s).find("12abc"),
              std::string::npos);

    erp->matar();
    EXPECT_TRUE(area().tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == caixa->id && j.visivel; }, 20s));
    EXPECT_NE(EsperarTexto(instalacao().arquivoRegistro(), "fim: código de saída 1", 20s)
                  .find("fim: código de saída 1"),
              std::string::npos);
}

// The notice file's text takes the system's ANSI code page, which Wine sets from the locale:
// the platform's own check of the bytes, run under a Brazilian and a Russian system locale
// (compiled here into a folder of the test's own), and under a Brazilian one with the system
// set to UTF-8 (no byte-order mark then).
TEST_F(ProgramaWindows, NoticeTextTakesTheSystemCodePageOfEachLocale) {
    PastaTemporaria localidades;
    for (const char* nome : {"pt_BR", "ru_RU"}) {
        std::string saida;
        ASSERT_EQ(Executar({"localedef", "-i", nome, "-f", "UTF-8",
                            localidades.caminho() + "/" + nome + ".UTF-8"},
                           AmbienteCom({}), 120s, &saida),
                  0)
            << saida;
    }
    // "Use Unicode UTF-8 for worldwide language support" makes the registry's ACP 65001 while
    // the locale's default stays 1252; Wine keeps a value set there until the locale changes.
    const std::string chave = "HKLM\\System\\CurrentControlSet\\Control\\Nls\\CodePage";
    const struct {
        const char* localidade;
        const char* pagina;
        bool unicode;
    } casos[] = {
        {"pt_BR.UTF-8", "1252", false},
        {"ru_RU.UTF-8", "1251", false},
        {"pt_BR.UTF-8", "65001", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.localidade) + " " + caso.pagina);
        const auto ambiente = AmbienteWine(
            area(), {"LOCPATH=" + localidades.caminho(), std::string("LANG=") + caso.localidade,
                     std::string("LC_ALL=") + caso.localidade});
        std::string saida;
        if (caso.unicode) {
            ASSERT_EQ(Executar({"wine", "reg", "add", chave, "/v", "ACP", "/t", "REG_SZ", "/d",
                                "65001", "/f"},
                               ambiente, 60s, &saida),
                      0)
                << saida;
        }
        const int codigo =
            Executar({"wine", area().compilacao().pasta + "/tests/tests_platform_windows.exe",
                      "--gtest_filter=PaginaSistema.*", "--gtest_color=no"},
                     ambiente, 120s, &saida);
        if (caso.unicode) {
            // Back to the locale's own, as Wine set it.
            std::string volta;
            EXPECT_EQ(Executar({"wine", "reg", "add", chave, "/v", "ACP", "/t", "REG_SZ", "/d",
                                "1252", "/f"},
                               ambiente, 60s, &volta),
                      0)
                << volta;
        }
        EXPECT_EQ(codigo, 0) << saida;
        EXPECT_NE(saida.find(std::string("pagina do sistema: ") + caso.pagina), std::string::npos)
            << saida;
        EXPECT_NE(saida.find("[  PASSED  ] 1 test"), std::string::npos) << saida;
    }
}

}  // namespace
}  // namespace melkora::teste
