#include "common/Processos.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace melkora::common
