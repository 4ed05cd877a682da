/*
 * Starts Xvfb as a child process, learns which display it chose and stops it when the object goes.
 * Two pipes link parent and child: one carries the display number, the other carries errno if exec
 * fails. The parent first waits for the outcome of exec, then reads the number under a deadline.
 * Every descriptor is close-on-exec except those meant for Xvfb, and both waits rely on that.
 */
#include "support/ServidorXvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace melkora::teste {

namespace {

class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() { fechar(); }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    void fechar() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Waiting after the signal reaps the child, so no zombie stays behind; a wait interrupted by a
// signal is repeated.
void encerrar(int pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Xvfb writes the display number and a line break to the -displayfd descriptor once it
// accepts connections.
std::string lerNumeroDisplay(int fd, std::chrono::milliseconds limite) {
    std::string lido;
    // One deadline covers all the reads, so a number that arrives in pieces does not extend the
    // limit.
    auto fim = std::chrono::steady_clock::now() + limite;
    while (lido.find('\n') == std::string::npos) {
        auto restante = std::chrono::duration_cast<std::chrono::milliseconds>(
            fim - std::chrono::steady_clock::now());
        if (restante.count() <= 0) {
            throw std::runtime_error("Xvfb não informou o display a tempo");
        }
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(restante.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // On a timeout the loop goes round once more and the check of the remaining time throws.
        if (r <= 0) {
            continue;
        }
        char buffer[64];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of input means that no process holds the write end any longer.
        if (n <= 0) {
            throw std::runtime_error("Xvfb terminou sem informar o display");
        }
        lido.append(buffer, static_cast<std::size_t>(n));
    }
    return lido.substr(0, lido.find('\n'));
}

}  // namespace

std::unique_ptr<ServidorXvfb> ServidorXvfb::iniciar(const std::string& tela) {
    int numero[2];
    int falhaExec[2];
    if (::pipe2(numero, O_CLOEXEC) != 0 || ::pipe2(falhaExec, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 falhou");
    }
    Descritor leitura(numero[0]);
    Descritor escrita(numero[1]);
    Descritor leituraFalha(falhaExec[0]);
    Descritor escritaFalha(falhaExec[1]);

    pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork falhou");
    }
    if (pid == 0) {
        // Xvfb goes with the test process even when the test dies without cleaning up.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // dup2 of 3 onto itself would change nothing and leave close-on-exec set, so in that case
        // the flag is cleared by hand.
        if (escrita.get() == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(escrita.get(), 3);  // the copy is not close-on-exec
        }
        int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        ::dup2(nulo, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", tela.c_str(), "-nolisten",
                 "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec failed; _exit then skips the destructors and stdio buffers copied
        // from the parent.
        int erro = errno;
        ssize_t escrito = ::write(escritaFalha.get(), &erro, sizeof erro);
        (void)escrito;
        ::_exit(127);
    }
    // The parent must drop its own write ends, or the reads below would never see end of input.
    escrita.fechar();
    escritaFalha.fechar();

    int erroExec = 0;
    // A successful exec closes the child's write end and read returns 0; a full int means exec
    // failed.
    if (::read(leituraFalha.get(), &erroExec, sizeof erroExec) == sizeof erroExec) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (erroExec == ENOENT) {
            return nullptr;
        }
        throw std::runtime_error("Xvfb não pôde ser iniciado");
    }
    try {
        std::string display = lerNumeroDisplay(leitura.get(), std::chrono::seconds(20));
        // The constructor is private, so make_unique cannot call it; a reading of "99" becomes
        // ":99".
        return std::unique_ptr<ServidorXvfb>(new ServidorXvfb(pid, ":" + display));
    } catch (...) {
        encerrar(pid);
        throw;
    }
}

ServidorXvfb::~ServidorXvfb() {
    encerrar(pid_);
}

}  // namespace melkora::teste
