#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace melkora::teste {

// A child process started for a test and ended (killed and reaped) with the object.
// The constructor returns once the program has replaced the test's image, so /proc already
// shows it.
class ProcessoAuxiliar {
public:
    // Runs `programa` with `argumentos` (argv[0] first), optionally under another user id and
    // under a chosen process id (needs the right to pick it, as root has; a std::system_error
    // otherwise, or when the id is taken).
    ProcessoAuxiliar(const std::string& programa, const std::vector<std::string>& argumentos,
                     std::optional<uid_t> usuario = std::nullopt,
                     std::optional<pid_t> id = std::nullopt);
    ~ProcessoAuxiliar();
    ProcessoAuxiliar(const ProcessoAuxiliar&) = delete;
    ProcessoAuxiliar& operator=(const ProcessoAuxiliar&) = delete;

    pid_t pid() const { return pid_; }
    // Kills and reaps it now.
    void encerrar();

private:
    pid_t pid_ = -1;
};

// Held by every test that starts processes under the ERP's names or expects none to run: test
// programs run side by side, and one's stand-in would keep another's ERP "running".
class TravaProcessosErp {
public:
    TravaProcessosErp();
    ~TravaProcessosErp();
    TravaProcessosErp(const TravaProcessosErp&) = delete;
    TravaProcessosErp& operator=(const TravaProcessosErp&) = delete;

private:
    int fd_;
};

// True when a process under one of the ERP's names already runs (a demo's stand-in, say); tests
// that need none skip then.
bool ErpEmExecucao();

// A copy of /bin/sleep under `nome` in `pasta`, readable and executable by every user.
std::string CopiarSleep(const std::string& pasta, const std::string& nome);

}  // namespace melkora::teste
