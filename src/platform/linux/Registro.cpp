/*
 * Writes the process's log lines to a file of limited size, keeping one older file beside it. An
 * Arquivo opens the file and publishes its state in a process-wide pointer; registrar takes the
 * lock, filters by level, builds the line and passes it to that state, which rotates if needed and
 * then writes. While no Arquivo is published, lines are dropped. Failures to open or write never
 * reach the caller of registrar.
 */
#include "platform/Registro.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Arquivos.h"

namespace melkora::platform::registro {

namespace {

const char* const kNomeArquivo = "melkoraAssistente.log";

// The one open log of the process; a line is written whole under the lock, so that the
// signal thread and the GUI thread never mix their lines.
struct Global {
    std::mutex mutex;
    // Not owned: it points into the live Arquivo, whose destructor clears it.
    Arquivo::Estado* estado = nullptr;
};

Global& global() {
    static Global g;
    return g;
}

// Local time with milliseconds and the offset: 2026-12-14T10:50:01.123-03:00.
std::string carimbo() {
    using namespace std::chrono;
    const auto agora = system_clock::now();
    const std::time_t segundos = system_clock::to_time_t(agora);
    const auto milis = duration_cast<milliseconds>(agora.time_since_epoch()).count() % 1000;
    std::tm local{};
    ::localtime_r(&segundos, &local);
    char base[32];
    char fuso[8];
    std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
    std::strftime(fuso, sizeof fuso, "%z", &local);
    char texto[48];
    // "%z" gives "-0300": the first three characters make "-03" and those from index 3 make "00",
    // joined as "-03:00". Milliseconds are padded, so 7 becomes "007".
    std::snprintf(texto, sizeof texto, "%s.%03d%.3s:%.2s", base, static_cast<int>(milis), fuso,
                  fuso + 3);
    return texto;
}

// Creates missing parents first, by recursion. The parent's result is ignored because mkdir fails
// anyway without it; the last check accepts a folder that someone else created in between.
bool criarPastas(const std::string& pasta) {
    if (pasta.empty() || arquivos::pastaExiste(pasta)) {
        return !pasta.empty();
    }
    const std::string pai = arquivos::pastaDe(pasta);
    if (!pai.empty() && pai != pasta) {
        criarPastas(pai);
    }
    return ::mkdir(pasta.c_str(), 0700) == 0 || arquivos::pastaExiste(pasta);
}

}  // namespace

struct Arquivo::Estado {
    std::string caminho;
    Nivel nivel;
    std::uint64_t limite;
    int fd = -1;

    void abrir() {
        // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps a
        // FIFO under this name from blocking the open; fstat then admits regular files only.
        fd = ::open(caminho.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                    0600);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
        }
    }

    void fechar() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // With a limit of 1000 and 950 bytes in the file, a line of 50 still fits and one of 51
    // rotates. The rename replaces the previous ".1". A line longer than the limit is still
    // written, after a rotation.
    void girarSePreciso(std::size_t tamanhoLinha) {
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 ||
            static_cast<std::uint64_t>(st.st_size) + tamanhoLinha <= limite) {
            return;
        }
        fechar();
        ::rename(caminho.c_str(), (caminho + ".1").c_str());
        abrir();
    }

    void escrever(const std::string& linha) {
        girarSePreciso(linha.size());
        if (fd < 0) {
            return;
        }
        std::size_t escrito = 0;
        while (escrito < linha.size()) {
            // write may accept only part of the line, so the loop resumes at the first unwritten
            // byte.
            const ssize_t n = ::write(fd, linha.data() + escrito, linha.size() - escrito);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;  // a full disk or a lost folder: the program goes on without its log
            }
            escrito += static_cast<std::size_t>(n);
        }
    }
};

void registrar(Nivel nivel, std::string_view texto) {
    Global& g = global();
    std::lock_guard trava(g.mutex);
    // A level with a greater value than the configured one is dropped before any text is built.
    if (g.estado == nullptr || nivel > g.estado->nivel) {
        return;
    }
    std::string linha =
        carimbo() + " [" + std::to_string(::getpid()) + "] " + nomeNivel(nivel) + " ";
    acrescentarTexto(linha, texto);
    linha += '\n';
    g.estado->escrever(linha);
}

std::string pastaPadrao() {
    // A relative XDG_STATE_HOME is ignored in favour of HOME; with neither usable the result is
    // empty.
    if (const char* estado = std::getenv("XDG_STATE_HOME"); estado != nullptr && *estado == '/') {
        return arquivos::juntar(estado, "melkora");
    }
    if (const char* casa = std::getenv("HOME"); casa != nullptr && *casa != '\0') {
        return arquivos::juntar(casa, ".local/state/melkora");
    }
    return {};
}

Arquivo::Arquivo(const std::string& pasta, Nivel nivel, std::uint64_t limite)
    : caminho_(arquivos::juntar(pasta, kNomeArquivo)),
      estado_(std::make_unique<Estado>(Estado{caminho_, nivel, limite})) {
    if (criarPastas(pasta)) {
        estado_->abrir();
    }
    Global& g = global();
    std::lock_guard trava(g.mutex);
    // Published even if opening failed, since escrever ignores lines without a descriptor. A newer
    // Arquivo takes over from an older one.
    g.estado = estado_.get();
}

Arquivo::~Arquivo() {
    Global& g = global();
    std::lock_guard trava(g.mutex);
    // An older Arquivo must not withdraw a newer one's state. The lock is held through the close,
    // so a line being written finishes first.
    if (g.estado == estado_.get()) {
        g.estado = nullptr;
    }
    estado_->fechar();
}

bool Arquivo::aberto() const {
    return estado_->fd >= 0;
}

}  // namespace melkora::platform::registro
