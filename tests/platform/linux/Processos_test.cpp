#include "platform/Processos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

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

// The search reads a command line only when the executable left the process undecided, visits
// ids in ascending order and stops at the first match.
TEST(ProcurarProcessos, ReadsTheCommandLineOnlyWhenAskedAndStopsAtAMatch) {
    teste::ProcessoAuxiliar alvo("/bin/sleep", {"melkora teste procurado", "60"});
    const std::string proprio = std::filesystem::read_symlink("/proc/self/exe").string();

    std::vector<std::int64_t> ids;
    int palavras = 0;
    std::int64_t visitado = -1;
    EXPECT_FALSE(procurar(
        [&](std::int64_t id, std::uint64_t, std::string_view) {
            ids.push_back(id);
            return Veredito::NaoConfere;
        },
        [&](std::int64_t, std::string_view) { return ++palavras, true; }, &visitado));
    EXPECT_EQ(palavras, 0);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_NE(std::find(ids.begin(), ids.end(), alvo.pid()), ids.end());
    EXPECT_EQ(visitado, ids.back());

    // Undecided everywhere: the first words come, the target's among them.
    std::map<std::int64_t, std::string> executaveis;
    std::map<std::int64_t, std::string> lidas;
    EXPECT_TRUE(procurar(
        [&](std::int64_t id, std::uint64_t, std::string_view executavel) {
            executaveis[id] = executavel;
            return Veredito::VerPrimeiraPalavra;
        },
        [&](std::int64_t id, std::string_view palavra) {
            lidas[id] = palavra;
            return palavra == "melkora teste procurado";
        },
        &visitado));
    EXPECT_EQ(visitado, alvo.pid());
    EXPECT_EQ(lidas.rbegin()->first, alvo.pid());
    EXPECT_EQ(executaveis[getpid()], proprio);
    EXPECT_EQ(lidas.size(), executaveis.size());

    // A match by the executable alone ends the walk there.
    EXPECT_TRUE(procurar(
        [&](std::int64_t id, std::uint64_t, std::string_view) {
            return id == getpid() ? Veredito::Confere : Veredito::NaoConfere;
        },
        [&](std::int64_t, std::string_view) { return ++palavras, false; }, &visitado));
    EXPECT_EQ(visitado, getpid());
    EXPECT_EQ(palavras, 0);
}

}  // namespace
}  // namespace melkora::platform::processos
