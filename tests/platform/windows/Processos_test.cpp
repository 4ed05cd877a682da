/*
 * Checks the process list and the lookup by executable name against live processes: the test
 * program itself, and helpers whose file names are the ones looked for.
 */
#include "platform/Processos.h"

#include <gtest/gtest.h>

#include "Auxiliar.h"
#include "platform/Arquivos.h"
#include "platform/ProcuraProcessos.h"
#include "support/PastaTemporaria.h"

namespace melkora::platform::processos {
namespace {

using teste::ProcessoAuxiliar;

TEST(ProcessosWindows, TheSnapshotNamesEachProcessByItsFileName) {
    bool euMesmo = false;
    for (const Processo& p : listar()) {
        EXPECT_EQ(p.executavel.find_first_of("/\\"), std::string::npos) << p.executavel;
        euMesmo = euMesmo || p.executavel == "tests_platform_windows.exe";
    }
    EXPECT_TRUE(euMesmo);
}

// The ERP's executables found by name alone, in any letter case, and not once they are gone.
TEST(ProcessosWindows, ProcessoEmExecucaoFindsTheErpIgnoringCase) {
    // Declared before the helpers, so it is destroyed after them; their executables lie in this
    // folder.
    teste::PastaTemporaria pasta;
    EXPECT_FALSE(platform::ProcessoEmExecucao("melkoraEmpresa4.exe"));
    {
        ProcessoAuxiliar erp(arquivos::juntar(pasta.caminho(), "MELKORAEMPRESA4.EXE"));
        EXPECT_TRUE(platform::ProcessoEmExecucao("melkoraEmpresa4.exe"));
        EXPECT_TRUE(platform::ProcessoEmExecucao("MelkoraEmpresa4.EXE"));
        // The whole name has to match: neither a name one digit shorter nor one without its
        // extension finds the helper.
        EXPECT_FALSE(platform::ProcessoEmExecucao("melkoraEmpresa.exe"));
        EXPECT_FALSE(platform::ProcessoEmExecucao("melkoraEmpresa4"));
        erp.encerrar();
        EXPECT_FALSE(platform::ProcessoEmExecucao("melkoraEmpresa4.exe"));
    }
    // Only G and S change case here; ã is lower case on both sides.
    ProcessoAuxiliar acentuado(arquivos::juntar(pasta.caminho(), "Gestão São.exe"));
    EXPECT_TRUE(platform::ProcessoEmExecucao("gestão são.exe"));
}

}  // namespace
}  // namespace melkora::platform::processos
