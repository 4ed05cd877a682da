#include "common/Processos.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/PastaTemporaria.h"
#include "support/ProcessoAuxiliar.h"

namespace melkora::common {
namespace {

using teste::ProcessoAuxiliar;

struct Caso {
    const char* nome;
    const char* arquivo;   // name of the copy of sleep on disk; nullptr runs /bin/sleep itself
    const char* palavra0;  // argv[0]
    const char* procurado;
    bool outroUsuario = false;
};

TEST(ProcessoEmExecucao, FindsProgramsByFileOrFirstWordIgnoringAsciiCase) {
    teste::TravaProcessosErp trava;
    const Caso casos[] = {
        {"copy under the ERP's name", "melkoraEmpresa4.exe", "melkoraEmpresa4.exe",
         "melkoraEmpresa4.exe"},
        {"executable in upper case, plain first word", "MELKORAEMPRESA.EXE", "sleep",
         "melkoraEmpresa.exe"},
        {"Windows path as first word (Wine)", nullptr,
         "C:\\Program Files\\melkora Zazivid\\melkoraEmpresa4.exe", "melkoraEmpresa4.exe"},
        {"Unix path as first word", nullptr, "/opt/erp/MelkoraEmpresa.exe", "melkoraEmpresa.exe"},
        {"process of another user", nullptr, "melkoraEmpresa4.exe", "MELKORAEMPRESA4.EXE", true},
    };
    std::vector<std::string> pulados;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const std::string procurado = caso.procurado;
        // Another program's process under that name (a demo's stand-in, say) hides the change.
        if (ProcessoEmExecucao(procurado) || (caso.outroUsuario && geteuid() != 0)) {
            pulados.push_back(caso.nome);
            continue;
        }
        teste::PastaTemporaria pasta;
        const std::string programa =
            caso.arquivo ? teste::CopiarSleep(pasta.caminho(), caso.arquivo) : "/bin/sleep";
        std::optional<uid_t> usuario;
        if (caso.outroUsuario) {
            usuario = 65534;
        }
        ProcessoAuxiliar processo(programa, {caso.palavra0, "60"}, usuario);
        EXPECT_TRUE(ProcessoEmExecucao(procurado));

        processo.encerrar();
        EXPECT_FALSE(ProcessoEmExecucao(procurado));
    }
    if (!pulados.empty()) {
        GTEST_SKIP() << pulados.size() << " case(s) could not run here, e.g. " << pulados[0];
    }
}

TEST(ProcessoEmExecucao, NearMissesDoNotCount) {
    teste::TravaProcessosErp trava;
    if (ProcessoEmExecucao("melkoraEmpresa4.exe")) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    teste::PastaTemporaria pasta;
    const std::string copia = teste::CopiarSleep(pasta.caminho(), "melkoraEmpresa4.exe.bak");
    ProcessoAuxiliar porArquivo(copia, {"sleep", "60"});
    ProcessoAuxiliar porPalavra("/bin/sleep", {"xmelkoraEmpresa4.exe", "60"});
    ProcessoAuxiliar comArgumento("/bin/sleep", {"sleep", "melkoraEmpresa4.exe"});
    ProcessoAuxiliar acentuado("/bin/sleep", {"MELKORAEMPRESÁ4.EXE", "60"});

    EXPECT_FALSE(ProcessoEmExecucao("melkoraEmpresa4.exe"));
    EXPECT_FALSE(ProcessoEmExecucao("melkoraEmpresá4.exe"));
}

// The watch's search over several names, asked again and again: each call sees the processes as
// they are now, whether the executable or the first word names them.
TEST(ProcuraProcessos, EachCallSeesTheProcessesAsTheyAreNow) {
    teste::TravaProcessosErp trava;
    ProcuraProcessos procura({"melkoraEmpresa.exe", "melkoraEmpresa4.exe"});
    if (procura.algumEmExecucao()) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    teste::PastaTemporaria pasta;
    const std::string copia = teste::CopiarSleep(pasta.caminho(), "MELKORAEMPRESA.EXE");
    // Decided once by its command line, then known: a process that stays is still not the ERP.
    ProcessoAuxiliar vizinho("/bin/sleep", {"sleep", "60"});
    EXPECT_FALSE(procura.algumEmExecucao());
    EXPECT_FALSE(procura.algumEmExecucao());
    {
        ProcessoAuxiliar porPalavra("/bin/sleep", {"C:\\ERP\\melkoraEmpresa4.exe", "60"});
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
    ProcessoAuxiliar ultimo("/bin/sleep", {"/opt/erp/MelkoraEmpresa.exe", "60"});
    EXPECT_TRUE(procura.algumEmExecucao());
    ultimo.encerrar();
    EXPECT_FALSE(procura.algumEmExecucao());
}

// Ids are reused: a new process under a known id and the same executable (every program under
// Wine shares the loader) is judged anew, in both directions.
TEST(ProcuraProcessos, AReusedIdIsANewProcess) {
    teste::TravaProcessosErp trava;
    ProcuraProcessos procura({"melkoraEmpresa.exe", "melkoraEmpresa4.exe"});
    if (procura.algumEmExecucao()) {
        GTEST_SKIP() << "a process under the ERP's name already runs on this machine";
    }
    const std::vector<std::string> erp = {"C:\\ERP\\melkoraEmpresa4.exe", "60"};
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

}  // namespace
}  // namespace melkora::common
