/*
 * Changes the root folder in a forked child only, so the test process keeps its own; the parent
 * turns the wait status into the result.
 */
#include "support/RaizPropria.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace melkora::teste {

namespace {

// Reserved exit code: an action that returns 124 itself is reported as nullopt too.
constexpr int kSemRaiz = 124;
constexpr int kExcecao = 125;

bool mudarRaiz(const std::string& raiz) {
    if (::chroot(raiz.c_str()) == 0) {
        // chroot leaves the working folder where it was, outside the new root.
        return ::chdir("/") == 0;
    }
    // Without the privilege, a user and mount namespace of its own grants it.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && ::chroot(raiz.c_str()) == 0 &&
           ::chdir("/") == 0;
}

}  // namespace

std::optional<int> ExecutarComRaiz(const std::string& raiz, const std::function<int()>& acao) {
    const pid_t filho = ::fork();
    if (filho < 0) {
        throw std::runtime_error("fork falhou");
    }
    if (filho == 0) {
        if (!mudarRaiz(raiz)) {
            ::_exit(kSemRaiz);
        }
        // Stays in place when the action throws before giving a value.
        int codigo = kExcecao;
        try {
            codigo = acao();
        } catch (...) {
        }
        ::_exit(codigo);
    }
    int estado = 0;
    while (::waitpid(filho, &estado, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid falhou");
        }
    }
    if (WIFSIGNALED(estado)) {
        // A child killed by SIGKILL, signal 9, gives 137.
        return 128 + WTERMSIG(estado);
    }
    if (WEXITSTATUS(estado) == kSemRaiz) {
        return std::nullopt;
    }
    return WEXITSTATUS(estado);
}

}  // namespace melkora::teste
