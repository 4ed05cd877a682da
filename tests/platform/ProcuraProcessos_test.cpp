#include "platform/ProcuraProcessos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Texto.h"
#include "support/PastaTemporaria.h"
#include "support/ProcessoAuxiliar.h"

namespace melkora::platform {
namespace {

using teste::ProcessoAuxiliar;

// The ERP's names made this run's own ("melkoraEmpresa4" + ".exe" gives
// "melkoraEmpresa4t<pid>.exe"): the search is the same for any name, and no other process of
// the machine (a demo's stand-in, another test program's) bears these, so the tests hold
// whatever else runs.
std::string Proprio(const std::string& antesDoPonto, const std::string& extensao = ".exe") {
    return antesDoPonto + "t" + std::to_string(::getpid()) + extensao;
}
std::string Maiusculo(const std::string& nome) {
    return platform::texto::maiusculasAscii(nome);
}

struct Caso {
    const char* nome;
    std::string arquivo;   // name of the copy of sleep on disk; empty runs /bin/sleep itself
    std::string palavra0;  // argv[0]
    std::string procurado;
    bool outroUsuario = false;
};

TEST(ProcessoEmExecucao, FindsProgramsByFileOrFirstWordIgnoringAsciiCase) {
    const Caso casos[] = {
        {"copy under the ERP's name", Proprio("melkoraEmpresa4"), Proprio("melkoraEmpresa4"),
         Proprio("melkoraEmpresa4")},
        {"executable in upper case, plain first word", Maiusculo(Proprio("melkoraEmpresa")),
         "sleep", Proprio("melkoraEmpresa")},
        {"Windows path as first word (Wine)", "",
         "C:\\Program Files\\melkora Zazivid\\" + Proprio("melkoraEmpresa4"),
         Proprio("melkoraEmpresa4")},
        {"Unix path as first word", "", "/opt/erp/" + Proprio("MelkoraEmpresa"),
         Proprio("melkoraEmpresa")},
        {"process of another user", "", Proprio("melkoraEmpresa4"),
         Maiusculo(Proprio("melkoraEmpresa4")), true},
    };
    std::vector<std::string> pulados;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        if (caso.outroUsuario && geteuid() != 0) {
            pulados.push_back(caso.nome);
            continue;
        }
        EXPECT_FALSE(ProcessoEmExecucao(caso.procurado));
        teste::PastaTemporaria pasta;
        const std::string programa =
            caso.arquivo.empty() ? "/bin/sleep" : teste::CopiarSleep(pasta.caminho(), caso.arquivo);
        std::optional<uid_t> usuario;
        if (caso.outroUsuario) {
            usuario = 65534;
        }
        ProcessoAuxiliar processo(programa, {caso.palavra0, "60"}, usuario);
        EXPECT_TRUE(ProcessoEmExecucao(caso.procurado));

        processo.encerrar();
        EXPECT_FALSE(ProcessoEmExecucao(caso.procurado));
    }
    if (!pulados.empty()) {
        GTEST_SKIP() << pulados.size() << " case(s) need root, e.g. " << pulados[0];
    }
}

TEST(ProcessoEmExecucao, NearMissesDoNotCount) {
    const std::string erp = Proprio("melkoraEmpresa4");
    EXPECT_FALSE(ProcessoEmExecucao(erp));
    teste::PastaTemporaria pasta;
    const std::string copia = teste::CopiarSleep(pasta.caminho(), erp + ".bak");
    ProcessoAuxiliar porArquivo(copia, {"sleep", "60"});
    ProcessoAuxiliar porPalavra("/bin/sleep", {"x" + erp, "60"});
    ProcessoAuxiliar comArgumento("/bin/sleep", {"sleep", erp});
    ProcessoAuxiliar acentuado("/bin/sleep", {Maiusculo(Proprio("melkoraEmpresÁ4")), "60"});

    EXPECT_FALSE(ProcessoEmExecucao(erp));
    EXPECT_FALSE(ProcessoEmExecucao(Proprio("melkoraEmpresá4")));
}

// The watch's search over several names, asked again and again: each call sees the processes as
// they are now, whether the executable or the first word names them.
TEST(ProcuraProcessos, EachCallSeesTheProcessesAsTheyAreNow) {
    ProcuraProcessos procura({Proprio("melkoraEmpresa"), Proprio("melkoraEmpresa4")});
    EXPECT_FALSE(procura.algumEmExecucao());
    teste::PastaTemporaria pasta;
    const std::string copia =
        teste::CopiarSleep(pasta.caminho(), Maiusculo(Proprio("melkoraEmpresa")));
    // Decided once by its command line, then known: a process that stays is still not the ERP.
    ProcessoAuxiliar vizinho("/bin/sleep", {"sleep", "60"});
    EXPECT_FALSE(procura.algumEmExecucao());
    EXPECT_FALSE(procura.algumEmExecucao());
    {
        ProcessoAuxiliar porPalavra("/bin/sleep", {"C:\\ERP\\" + Proprio("melkoraEmpresa4"), "60"});
        EXPECT_TRUE(procura.algumEmExecucao());
        EXPECT_TRUE(procura.algumEmExecucao());
    }
    EXPECT_FALSE(procura.algumEmExecucao());
    {
        ProcessoAuxiliar porArquivo(copia, {"sleep", "60"});
        EXPECT_TRUE(procura.algumEmExecucao());
    }
    EXPECT_FALSE(procura.algumEmExecucao());
    // Many processes come and go between calls; the last one is the ERP by its first word.
    std::vector<std::unique_ptr<ProcessoAuxiliar>> outros;
    for (int i = 0; i < 20; ++i) {
        outros.push_back(std::make_unique<ProcessoAuxiliar>(
            "/bin/sleep", std::vector<std::string>{"sleep", "60"}));
        if (i % 2 == 0) {
            outros.front()->encerrar();
            outros.erase(outros.begin());
        }
        EXPECT_FALSE(procura.algumEmExecucao());
    }
    ProcessoAuxiliar ultimo("/bin/sleep", {"/opt/erp/" + Proprio("MelkoraEmpresa"), "60"});
    EXPECT_TRUE(procura.algumEmExecucao());
    ultimo.encerrar();
    EXPECT_FALSE(procura.algumEmExecucao());
}

// The walk reads every executable's path into one buffer: a path near the system's limit, with
// short ones before and after it, is read whole, and the short ones are not mistaken for it.
TEST(ProcuraProcessos, ExecutablesOfEveryPathLengthAreReadWhole) {
    teste::PastaTemporaria pasta;
    std::string funda = pasta.caminho();
    while (funda.size() < 3800) {
        funda += "/" + std::string(200, 'p');
        std::filesystem::create_directory(funda);
    }
    const std::string erp = Proprio("melkoraEmpresa4");
    ProcuraProcessos procura({erp});
    ProcessoAuxiliar antes("/bin/sleep", {"sleep", "60"});
    ProcessoAuxiliar vizinho(teste::CopiarSleep(funda, erp + ".bak"), {"sleep", "60"});
    ProcessoAuxiliar depois("/bin/sleep", {"sleep", "60"});
    EXPECT_FALSE(procura.algumEmExecucao());
    {
        const std::string programa = teste::CopiarSleep(funda, erp);
        ASSERT_GT(programa.size(), 3800u);
        ProcessoAuxiliar longo(programa, {"sleep", "60"});
        ProcessoAuxiliar ultimo("/bin/sleep", {"sleep", "60"});
        EXPECT_TRUE(procura.algumEmExecucao());
        EXPECT_TRUE(ProcessoEmExecucao(erp));
    }
    EXPECT_FALSE(procura.algumEmExecucao());
}

// Ids are reused: a new process under a known id and the same executable (every program under
// Wine shares the loader) is judged anew, in both directions.
TEST(ProcuraProcessos, AReusedIdIsANewProcess) {
    ProcuraProcessos procura({Proprio("melkoraEmpresa"), Proprio("melkoraEmpresa4")});
    EXPECT_FALSE(procura.algumEmExecucao());
    const std::vector<std::string> erp = {"C:\\ERP\\" + Proprio("melkoraEmpresa4"), "60"};
    const std::vector<std::string> outro = {"C:\\windows\\system32\\services.exe", "60"};
    for (const bool eraErp : {true, false}) {
        SCOPED_TRACE(eraErp ? "the ERP, then another program" : "another program, then the ERP");
        ProcessoAuxiliar antes("/bin/sleep", eraErp ? erp : outro);
        EXPECT_EQ(procura.algumEmExecucao(), eraErp);
        const pid_t id = antes.pid();
        antes.encerrar();
        std::unique_ptr<ProcessoAuxiliar> depois;
        try {
            depois = std::make_unique<ProcessoAuxiliar>("/bin/sleep", eraErp ? outro : erp,
                                                        std::nullopt, id);
        } catch (const std::system_error& erro) {
            GTEST_SKIP() << "no process under a chosen id here: " << erro.what();
        }
        ASSERT_EQ(depois->pid(), id);
        EXPECT_EQ(procura.algumEmExecucao(), !eraErp);
    }
}

// A known process that runs another program (an exec: the same id and the same process, a new
// executable, as Wine does when it becomes the ERP) is judged again, in both directions.
TEST(ProcuraProcessos, AProcessThatRunsAnotherProgramIsJudgedAgain) {
    ProcuraProcessos procura({Proprio("melkoraEmpresa"), Proprio("melkoraEmpresa4")});
    const std::string erp = "C:\\ERP\\" + Proprio("melkoraEmpresa4");
    for (const bool eraErp : {true, false}) {
        SCOPED_TRACE(eraErp ? "the ERP, then another program" : "another program, then the ERP");
        teste::PastaTemporaria pasta;
        const std::string fila = pasta.caminho() + "/fila";
        ASSERT_EQ(::mkfifo(fila.c_str(), 0600), 0);
        // bash waits on the pipe (a builtin: no child under its name), then becomes sleep.
        const std::string depois = eraErp ? "sleep" : erp;
        ProcessoAuxiliar processo(
            "/bin/bash", {eraErp ? erp : "bash", "-c",
                          "read linha < '" + fila + "'; exec -a \"$0\" /bin/sleep 60", depois});
        EXPECT_EQ(procura.algumEmExecucao(), eraErp);
        EXPECT_EQ(procura.algumEmExecucao(), eraErp);

        const int escrita = ::open(fila.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(escrita, 0);
        ASSERT_EQ(::write(escrita, "x\n", 2), 2);
        ::close(escrita);
        const std::string link = "/proc/" + std::to_string(processo.pid()) + "/exe";
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code erro;
        while (std::filesystem::read_symlink(link, erro) != "/usr/bin/sleep" &&
               std::filesystem::read_symlink(link, erro) != "/bin/sleep" &&
               std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(std::chrono::steady_clock::now() < limite) << "no exec";
        EXPECT_EQ(procura.algumEmExecucao(), !eraErp);
    }
}

}  // namespace
}  // namespace melkora::platform
