#include "platform/Processos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/ProcessoAuxiliar.h"

namespace melkora::platform::processos {
namespace {

bool Contem(const std::vector<Processo>& processos, const std::string& palavra) {
    return std::any_of(processos.begin(), processos.end(),
                       [&](const Processo& p) { return p.primeiraPalavra == palavra; });
}

char Estado(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    std::getline(stat, linha);
    const auto fim = linha.rfind(')');
    return fim == std::string::npos || fim + 2 >= linha.size() ? '?' : linha[fim + 2];
}

TEST(ListarProcessos, GivesLiveProcessesAndLeavesOutEndedOnesAndKernelThreads) {
    teste::ProcessoAuxiliar vivo("/bin/sleep", {"melkora teste vivo", "60"});
    // Ended but not reaped: its /proc entry stays, with no executable and no command line.
    teste::ProcessoAuxiliar zumbi("/bin/true", {"melkora teste zumbi"});
    for (int i = 0; i < 1000 && Estado(zumbi.pid()) != 'Z'; ++i) {
        usleep(2000);
    }
    ASSERT_EQ(Estado(zumbi.pid()), 'Z');

    const std::vector<Processo> processos = listar();

    const std::string proprio = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_TRUE(std::any_of(processos.begin(), processos.end(),
                            [&](const Processo& p) { return p.executavel == proprio; }));
    EXPECT_TRUE(Contem(processos, "melkora teste vivo"));
    EXPECT_FALSE(Contem(processos, "melkora teste zumbi"));
    // Kernel threads (kthreadd is PID 2 outside containers) have neither.
    EXPECT_TRUE(std::none_of(processos.begin(), processos.end(), [](const Processo& p) {
        return p.executavel.empty() && p.primeiraPalavra.empty();
    }));
}

}  // namespace
}  // namespace melkora::platform::processos
