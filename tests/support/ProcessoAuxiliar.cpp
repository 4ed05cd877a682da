/*
 * Starts real child processes for tests and sees that they are killed and reaped. The constructor
 * forks, then waits on a close-on-exec pipe that tells it whether the child became the program or
 * why it did not. The lock and the copied sleep serve tests that need processes under particular
 * names.
 */
#include "support/ProcessoAuxiliar.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/ProcuraProcessos.h"

namespace melkora::teste {

namespace {

// fork(), or a fork under the given id.
pid_t Bifurcar(std::optional<pid_t> id) {
    if (!id) {
        return fork();
    }
    // clone3 reads the wanted id from an array, here of one entry, and fails instead of picking
    // another id.
    pid_t alvo = *id;
    clone_args argumentos{};
    // Without SIGCHLD as exit signal, the plain waitpid calls below would not find this child.
    argumentos.exit_signal = SIGCHLD;
    argumentos.set_tid = reinterpret_cast<std::uintptr_t>(&alvo);
    argumentos.set_tid_size = 1;
    return static_cast<pid_t>(syscall(SYS_clone3, &argumentos, sizeof argumentos));
}

}  // namespace

ProcessoAuxiliar::ProcessoAuxiliar(const std::string& programa,
                                   const std::vector<std::string>& argumentos,
                                   std::optional<uid_t> usuario, std::optional<pid_t> id) {
    std::vector<char*> argv;
    for (const auto& argumento : argumentos) {
        argv.push_back(const_cast<char*>(argumento.c_str()));
    }
    argv.push_back(nullptr);

    // The write end closes on a successful exec; a failure sends errno through it.
    int aviso[2];
    if (pipe2(aviso, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    pid_ = Bifurcar(id);
    if (pid_ == 0) {
        close(aviso[0]);
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (usuario && (setgid(*usuario) != 0 || setuid(*usuario) != 0)) {
            const int erro = errno;
            (void)!write(aviso[1], &erro, sizeof erro);
            // _exit skips the exit handlers and the buffered output that the fork copied from the
            // test program.
            _exit(127);
        }
        execv(programa.c_str(), argv.data());
        const int erro = errno;
        (void)!write(aviso[1], &erro, sizeof erro);
        _exit(127);
    }
    // While the parent kept this end open, the read below would never see the end of the stream.
    close(aviso[1]);
    if (pid_ < 0) {
        close(aviso[0]);
        throw std::system_error(errno, std::generic_category(), "fork");
    }
    int erro = 0;
    ssize_t lidos;
    do {
        lidos = read(aviso[0], &erro, sizeof erro);
    } while (lidos < 0 && errno == EINTR);
    close(aviso[0]);
    // No bytes means that exec closed the pipe. Otherwise the child is reaped here, because the
    // destructor does not run for an object whose constructor threw.
    if (lidos > 0) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::system_error(erro, std::generic_category(), "exec " + programa);
    }
}

ProcessoAuxiliar::~ProcessoAuxiliar() {
    encerrar();
}

void ProcessoAuxiliar::encerrar() {
    // Makes a second call harmless; kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

TravaProcessosErp::TravaProcessosErp()
    : fd_(open("/tmp/melkora-teste-processos-erp.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "trava dos processos do ERP");
    }
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TravaProcessosErp::~TravaProcessosErp() {
    // Closing the descriptor releases the lock.
    close(fd_);
}

bool ErpEmExecucao() {
    return platform::ProcessoEmExecucao("melkoraEmpresa.exe") ||
           platform::ProcessoEmExecucao("melkoraEmpresa4.exe");
}

std::string CopiarSleep(const std::string& pasta, const std::string& nome) {
    namespace fs = std::filesystem;
    const fs::path destino = fs::path(pasta) / nome;
    fs::copy_file("/bin/sleep", destino, fs::copy_options::overwrite_existing);
    fs::permissions(destino, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    // Another user must be able to pass through the folder to run the copy.
    fs::permissions(pasta, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    return destino.string();
}

}  // namespace melkora::teste
