#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace melkora::teste {

// A child process in a process group of its own, with its own environment and its output in
// files. Killed with its group when the object goes, also when the test fails.
class Processo {
public:
    struct Opcoes {
        std::vector<std::string> argumentos;  // argumentos[0] is the program (searched in PATH)
        std::vector<std::string> ambiente;    // "NAME=value" each; the whole environment
        std::string saida = "/dev/null";      // file for standard output
        std::string erros = "/dev/null";      // file for standard error
    };

    explicit Processo(const Opcoes& opcoes);
    ~Processo();
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    int pid() const { return pid_; }
    // The exit code once the process has ended within `limite` (128 + signal number when a
    // signal ended it); nullopt while it still runs.
    std::optional<int> esperar(std::chrono::milliseconds limite);
    bool emExecucao();
    // Kills the whole group and reaps the process.
    void matar();

private:
    int pid_ = -1;
    std::optional<int> codigo_;
};

// Runs a program to its end (killed after `limite`) and returns its exit code.
int Executar(const std::vector<std::string>& argumentos, const std::vector<std::string>& ambiente,
             std::chrono::milliseconds limite = std::chrono::seconds(20),
             std::string* saida = nullptr);

// The process environment as "NAME=value" items, without the names that start with one of the
// prefixes, then `extras` (which win over equal names left in).
std::vector<std::string> AmbienteCom(const std::vector<std::string>& extras,
                                     const std::vector<std::string>& semPrefixos = {});

// Process ids of every process whose executable is exactly this file.
std::vector<int> ProcessosDoExecutavel(const std::string& caminho);

}  // namespace melkora::teste
