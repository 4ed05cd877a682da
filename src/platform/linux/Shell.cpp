#include "platform/Shell.h"
#include "platform/linux/AmbienteFilho.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace melkora::platform {

namespace {

// RAII for the spawn attributes.
class AtributosInicio {
public:
    AtributosInicio() {
        ::posix_spawnattr_init(&atributos_);
        // Its own session, so it outlives us and our terminal; clean signal state, since the
        // toolkit may block or ignore signals in this process.
        sigset_t nenhum;
        sigemptyset(&nenhum);
        sigset_t todos;
        sigfillset(&todos);
        ::posix_spawnattr_setsigmask(&atributos_, &nenhum);
        ::posix_spawnattr_setsigdefault(&atributos_, &todos);
        ::posix_spawnattr_setflags(
            &atributos_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    AtributosInicio(const AtributosInicio&) = delete;
    AtributosInicio& operator=(const AtributosInicio&) = delete;
    ~AtributosInicio() { ::posix_spawnattr_destroy(&atributos_); }
    const posix_spawnattr_t* get() const { return &atributos_; }

private:
    posix_spawnattr_t atributos_;
};

}  // namespace

void ShellSistema::abrir(const std::string& caminho) {
    iniciar("xdg-open", {caminho});
}

bool ShellSistema::iniciar(const std::string& programa,
                           const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    argv.reserve(argumentos.size() + 2);
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const std::string& argumento : argumentos) {
        argv.push_back(const_cast<char*>(argumento.c_str()));
    }
    argv.push_back(nullptr);

    // posix_spawnp reports a program that cannot be executed (missing, no permission, not an
    // executable format) as its result; no shell ever sees the arguments.
    AtributosInicio atributos;
    std::vector<char*> ambiente = ambienteDoFilho();
    pid_t pid = 0;
    if (::posix_spawnp(&pid, programa.c_str(), nullptr, atributos.get(), argv.data(),
                       ambiente.data()) != 0) {
        return false;
    }
    // Not waited for; reaped when it ends so it leaves no zombie, without touching SIGCHLD,
    // which the toolkit's own process handling relies on.
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // The program runs all the same; it stays a zombie until we end.
    }
    return true;
}

void ShellSistema::encerrarProcesso(int codigo) {
    std::fflush(nullptr);
    ::_exit(codigo);
}

}  // namespace melkora::platform
