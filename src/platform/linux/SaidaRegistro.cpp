/*
 * Appends log lines to a file that is opened and closed again for each write, so once girarPara
 * has renamed it the next line starts a fresh file. aberta_ records whether the latest open
 * worked. Trava is a lock between processes, held through a descriptor of its own, and the free
 * functions supply the timestamp, process id, line ending and folder.
 */
#include "platform/SaidaRegistro.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Arquivos.h"
#include "platform/Registro.h"

namespace melkora::platform::registro {

namespace {

// The file opened for appending; -1 when it cannot be opened or is no regular file.
int abrirParaAcrescentar(const std::string& caminho) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a reader, and O_NOFOLLOW refuses a
    // symbolic link as the last part of the path.
    int fd = ::open(caminho.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                    0600);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

}  // namespace

void SaidaRegistro::abrir() {
    const int fd = abrirParaAcrescentar(caminho_);
    aberta_ = fd >= 0;
    if (fd >= 0) {
        ::close(fd);
    }
}

std::optional<std::uint64_t> SaidaRegistro::tamanho() const {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link counts as no file, just as when opening.
    if (::lstat(caminho_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

void SaidaRegistro::girarPara(const std::string& destino) {
    ::rename(caminho_.c_str(), destino.c_str());
}

void SaidaRegistro::escrever(std::string_view linha) {
    const int fd = abrirParaAcrescentar(caminho_);
    aberta_ = fd >= 0;
    std::size_t escrito = 0;
    while (fd >= 0 && escrito < linha.size()) {
        // A write may take only part of the line; the loop resumes at the first unwritten byte.
        const ssize_t n = ::write(fd, linha.data() + escrito, linha.size() - escrito);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // a full disk or a lost folder: the program goes on without its log
        }
        escrito += static_cast<std::size_t>(n);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

SaidaRegistro::Trava::Trava(const std::string& caminho)
    : alca_(::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
    // At most 1000 tries with 1 ms pauses: after about a second it gives up without setting
    // obtida_.
    for (int tentativa = 0; alca_ >= 0 && tentativa < 1000; ++tentativa) {
        if (::flock(static_cast<int>(alca_), LOCK_EX | LOCK_NB) == 0) {
            obtida_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return;
        }
        const timespec pausa{0, 1'000'000};
        ::nanosleep(&pausa, nullptr);
    }
}

SaidaRegistro::Trava::~Trava() {
    if (alca_ >= 0) {
        ::close(static_cast<int>(alca_));  // lets the lock go
    }
}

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
    // With fuso "-0300", "%.3s" takes "-03" and fuso + 3 gives "00", so the text ends in "-03:00".
    std::snprintf(texto, sizeof texto, "%s.%03d%.3s:%.2s", base, static_cast<int>(milis), fuso,
                  fuso + 3);
    return texto;
}

std::string idProcesso() {
    return std::to_string(::getpid());
}

const char* fimDeLinha() {
    return "\n";
}

bool criarPastaRegistro(const std::string& pasta) {
    // A folder that already exists counts as success; missing parent folders are not created here.
    return ::mkdir(pasta.c_str(), 0700) == 0 || arquivos::pastaExiste(pasta);
}

std::string pastaPadrao() {
    // A relative XDG_STATE_HOME is passed over in favour of HOME; with neither usable the result
    // is empty.
    if (const char* estado = std::getenv("XDG_STATE_HOME"); estado != nullptr && *estado == '/') {
        return arquivos::juntar(estado, "melkora");
    }
    if (const char* casa = std::getenv("HOME"); casa != nullptr && *casa != '\0') {
        return arquivos::juntar(casa, ".local/state/melkora");
    }
    return {};
}

}  // namespace melkora::platform::registro
