// The local-database form on Windows end to end: an empty "Servidor" in the server INI, so the
// connection string is the file's path alone, and a Firebird embedded runtime beside
// melkoraAssistente.exe (each folder that MELKORA_EMBARCADOS_FIREBIRD names), whose client opens
// the file with its engine inside the program, as on a single-desktop ERP. The database is made
// and read by banco_embarcado.exe through the same runtime, so it is of that engine's on-disk
// version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Apoio.h"
#include "AreaWine.h"

namespace melkora::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string PrimeiraLinha(const std::string& texto) {
    return texto.substr(0, texto.find('\n'));
}

class EmbarcadoWindows : public ::testing::TestWithParam<std::string> {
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
        }
    }
    static void TearDownTestSuite() { area_.reset(); }

    void SetUp() override {
        if (!falta_.empty()) {
            GTEST_SKIP() << falta_;
        }
        if (GetParam().empty()) {
            GTEST_SKIP() << "MELKORA_EMBARCADOS_FIREBIRD não indica runtime embarcado do Firebird "
                            "para Windows (scripts/testar-windows.sh os indica)";
        }
        ASSERT_TRUE(area_) << "a área de trabalho do Wine não começou: " << erroArea_;
        ASSERT_TRUE(fs::exists(GetParam() + "/fbclient.dll")) << GetParam();
        ASSERT_TRUE(fs::exists(GetParam() + "/plugins")) << "sem motor: " << GetParam();
        instalacao_ = std::make_unique<InstalacaoWindows>(*area_);
        instalacao_->instalarCliente(GetParam());
        // The ERP, the server guard and the program open the one file at once, which the engine
        // allows in SuperClassic mode; in Super mode (the runtime's default) the first process
        // opens it exclusively.
        std::ofstream(instalacao_->pastaPrograma() + "/firebird.conf",
                      std::ios::binary | std::ios::app)
            << "\r\nServerMode = SuperClassic\r\n";
        fs::copy_file(area_->compilacao().bancoEmbarcado(),
                      instalacao_->pastaPrograma() + "/banco_embarcado.exe");
        // "Servidor=" empty: the path alone, opened in-process.
        instalacao_->escreverIniServidor();
        instalacao_->escreverIniErp(instalacao_->iniServidor());
        instalacao_->prepararAtualizacao(false);
        const auto [codigo, erros] =
            rodarBanco("criar", {MELKORA_SOURCE_DIR "/sql/erp_schema.sql"});
        if (codigo != std::optional<int>(0)) {
            // Where Wine lacks what the engine needs for its shared memory, no test here can run.
            const std::string log = Ler(instalacao_->pastaPrograma() + "/firebird.log");
            for (const char* falta : {"Wrong file for memory mapping", "unimplemented function"}) {
                if (erros.find(falta) != std::string::npos ||
                    log.find(falta) != std::string::npos) {
                    GTEST_SKIP() << "o motor embarcado de " << GetParam()
                                 << " não abre banco sob este Wine (\"" << falta
                                 << "\"): " << PrimeiraLinha(erros);
                }
            }
            FAIL() << "banco_embarcado criar: " << erros;
        }
    }

    AreaWine& area() { return *area_; }
    InstalacaoWindows& instalacao() { return *instalacao_; }

    std::string arquivoBanco() const { return instalacao_->pastaDados() + "/MELKORA.FDB"; }

    // banco_embarcado.exe on the database file with these scripts (Linux paths): its exit code
    // (nullopt when it did not end in two minutes) and its standard error.
    std::pair<std::optional<int>, std::string> rodarBanco(const std::string& comando,
                                                          const std::vector<std::string>& scripts) {
        std::vector<std::string> linha = {instalacao().pastaPrograma() + "/banco_embarcado.exe",
                                          comando,
                                          InstalacaoWindows::caminhoWindows(arquivoBanco())};
        for (const auto& script : scripts) {
            linha.push_back(InstalacaoWindows::caminhoWindows(script));
        }
        const std::string erros = instalacao().arquivo("banco.err");
        auto processo = area().iniciar(linha, {}, erros);
        // A call that Wine lacks starts its debugger, which would hold the process: it is over
        // as soon as Wine says so.
        const auto limite = std::chrono::steady_clock::now() + 120s;
        std::optional<int> codigo;
        while (!(codigo = processo->esperar(200ms)) && std::chrono::steady_clock::now() < limite) {
            if (Ler(erros).find("nimplemented function") != std::string::npos) {
                processo->matar();
                break;
            }
        }
        return {codigo, Ler(erros)};
    }
    void banco(const std::string& comando, const std::vector<std::string>& scripts) {
        const auto [codigo, erros] = rodarBanco(comando, scripts);
        ASSERT_EQ(codigo, std::optional<int>(0)) << comando << ": " << erros;
    }
    void script(const std::string& texto) {
        const std::string arquivo = instalacao().arquivo("script.sql");
        std::ofstream(arquivo, std::ios::binary) << texto;
        banco("script", {arquivo});
    }
    // The value of column V of a SELECT, read through the embedded engine.
    std::string valor(const std::string& select) {
        std::string saida =
            area().executar({instalacao().pastaPrograma() + "/banco_embarcado.exe", "valor",
                             InstalacaoWindows::caminhoWindows(arquivoBanco()), select});
        while (!saida.empty() && (saida.back() == '\n' || saida.back() == '\r')) {
            saida.pop_back();
        }
        return saida;
    }

    // The server guard's attachment to the file, from a process of its own; it detaches when
    // the object goes.
    class Guarda {
    public:
        explicit Guarda(EmbarcadoWindows& teste) {
            const std::string pasta = teste.instalacao().arquivo("");
            erros_ = teste.instalacao().arquivo("guarda.err");
            processo_ = teste.area().iniciar(
                {teste.instalacao().pastaPrograma() + "/banco_embarcado.exe", "guarda",
                 InstalacaoWindows::caminhoWindows(teste.arquivoBanco()),
                 InstalacaoWindows::caminhoWindows(pasta)},
                {}, erros_);
            pronto_ = teste.instalacao().arquivo("guarda.pronto");
            fim_ = teste.instalacao().arquivo("guarda.fim");
            const auto limite = std::chrono::steady_clock::now() + 60s;
            while (!fs::exists(pronto_) && processo_->emExecucao() &&
                   std::chrono::steady_clock::now() < limite) {
                std::this_thread::sleep_for(100ms);
            }
        }
        ~Guarda() {
            std::ofstream(fim_) << "";
            EXPECT_EQ(processo_->esperar(30s), std::optional<int>(0)) << Ler(erros_);
        }
        bool pronto() const { return fs::exists(pronto_); }
        std::string erros() const { return Ler(erros_); }

    private:
        std::unique_ptr<Processo> processo_;
        std::string erros_, pronto_, fim_;
    };

    std::unique_ptr<Processo> iniciar(const std::string& erros, const std::string& usuario) {
        // No user, no password: the embedded engine asks for none.
        return instalacao().iniciarPrograma({usuario}, erros);
    }

    // "DESCONECTAR" in the data folder: the program leaves with code 0 and no box, which also
    // releases the file for the checks that follow.
    void desconectar(Processo& programa, const std::string& erros) {
        std::ofstream(instalacao().pastaDados() + "/Conectado.txt", std::ios::binary)
            << "DESCONECTAR\r\n";
        EXPECT_EQ(programa.esperar(20s), std::optional<int>(0)) << Ler(erros);
        EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
    }

    static inline std::unique_ptr<AreaWine> area_;
    static inline std::string falta_;
    static inline std::string erroArea_;
    std::unique_ptr<InstalacaoWindows> instalacao_;
};

// A user with nothing pending and the server guard attached: the program connects to the file
// through the engine beside it, writes a notice with the header alone, shows no box, stays in
// the tray and ends quietly on "DESCONECTAR".
TEST_P(EmbarcadoWindows, QuietStartOnTheDatabaseFile) {
    script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_COMERCIAL, ST_AVISAR_PEND_DEPTO) "
        "values (1, 'ana.souza', 'S', 'S');\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "insert into TAB_PARAMETRO (ID_PARAMETRO, ST_AVISAR_FINANCEIRO_ASSIST, "
        "QT_DIAS_REGISTRAR_COB) values (1, 'S', '3');\n");
    Guarda guarda(*this);
    ASSERT_TRUE(guarda.pronto()) << guarda.erros();
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros, "1");
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 60s);
    ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);
    EXPECT_NE(log.find("com 0 item(ns) após o cabeçalho"), std::string::npos) << log;
    const std::string caminho = InstalacaoWindows::caminhoWindows(arquivoBanco());
    EXPECT_NE(log.find("conectando a \"" + caminho + "\""), std::string::npos) << log;
    ASSERT_TRUE(area().iconeBandeja(20s)) << area().descrever();
    EXPECT_TRUE(programa->emExecucao()) << Ler(erros);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
    desconectar(*programa, erros);
    EXPECT_NE(Ler(instalacao().arquivoRegistro()).find("fim: código de saída 0"),
              std::string::npos);
}

// A user restricted to the products on sale: the start-up rebuilds the user's product access
// through the embedded engine; once the program has ended, every product is listed and no row
// is left marked "A".
TEST_P(EmbarcadoWindows, RestrictedUsersProductAccessIsRebuilt) {
    constexpr int kProdutos = 2000;
    script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO, ST_RESTRICAO_PRO_VENDA) "
        "values (5, 'Bia', 'bia', 'S');\n"
        "execute block as declare i integer = 1; begin while (i <= " +
        std::to_string(kProdutos) +
        ") do begin insert into CAD_PRODUTO (ID_PRODUTO, ST_VENDA) values (:i, 'S'); i = i + 1; "
        "end end;\n");
    auto guarda = std::make_unique<Guarda>(*this);
    ASSERT_TRUE(guarda->pronto()) << guarda->erros();
    auto erp = instalacao().iniciarErp();
    const std::string erros = instalacao().arquivo("programa.err");
    auto programa = iniciar(erros, "5");
    const std::string log = EsperarTexto(instalacao().arquivoRegistro(), "aviso gravado em", 120s);
    ASSERT_NE(log.find("aviso gravado em"), std::string::npos) << log << Ler(erros);
    EXPECT_NE(log.find("produtos do usuário: OK"), std::string::npos) << log;
    EXPECT_TRUE(programa->emExecucao()) << Ler(erros);
    desconectar(*programa, erros);
    guarda.reset();

    EXPECT_EQ(valor("select count(*) as V from CAD_PRODUTO_USUARIO where ID_USUARIO = 5"),
              std::to_string(kProdutos));
    EXPECT_EQ(valor("select count(*) as V from CAD_PRODUTO_USUARIO where ST_SITUACAO = 'A'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Embarcados, EmbarcadoWindows,
                         ::testing::ValuesIn(PastasDoAmbiente("MELKORA_EMBARCADOS_FIREBIRD")),
                         NomeDaVersao);

}  // namespace
}  // namespace melkora::teste
