#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace melkora::platform {

// True when a process of the machine, of any user, runs a program of that file name (ASCII
// letters compared without case), as its executable or as the first word of its command line;
// either may be a Windows path (a program run under Wine).
bool ProcessoEmExecucao(const std::string& nome);

// The same test for several names at once, asked again and again (the watch's ticks): one walk
// over the processes serves every name, and what a process's command line said is kept, so the
// line is read once in the process's life, not at every call. A process is known by its id, its
// mark (ids are reused) and its executable's path; what the walk passes without seeing is
// dropped.
class ProcuraProcessos {
public:
    explicit ProcuraProcessos(const std::vector<std::string>& nomes);

    // True when a process runs a program of one of the names.
    bool algumEmExecucao();

private:
    bool confere(std::string_view executavel) const;

    struct Conhecido {
        std::string executavel;
        std::uint64_t marca = 0;
        bool confere = false;
        std::uint64_t passagem = 0;
    };
    std::vector<std::string> procurados_;  // upper-cased
    std::unordered_map<std::int64_t, Conhecido> conhecidos_;
    std::uint64_t passagem_ = 0;
};

}  // namespace melkora::platform
