/*
 * Carries out file and folder operations with POSIX calls. Descriptors are held in Descritor, so
 * an early return closes them, and reads and writes resume after a signal interrupts them. One
 * sorted listing of a folder serves both the case-insensitive search and the list of files. The
 * functions in `sistema` work on an open file behind an opaque type; gravarArquivo uses them to
 * fill a temporary file, which it then renames over the destination.
 */
#include "platform/Arquivos.h"
#include "platform/linux/Descritor.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/ArquivosSistema.h"
#include "platform/Texto.h"

namespace melkora::platform::arquivos {

namespace {

struct FechaPasta {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Pasta = std::unique_ptr<DIR, FechaPasta>;

// The folder to list: the root when the text is empty (see pastaDe).
std::string pastaParaAbrir(const std::string& pasta) {
    return pasta.empty() ? "/" : pasta;
}

// A folder that cannot be opened gives the same empty list as an empty one. readdir() promises no
// order, so the names are sorted to make results repeatable.
std::vector<std::string> nomesDaPasta(const std::string& pasta) {
    std::vector<std::string> nomes;
    Pasta d(::opendir(pastaParaAbrir(pasta).c_str()));
    if (!d) {
        return nomes;
    }
    while (const dirent* e = ::readdir(d.get())) {
        std::string nome = e->d_name;
        if (nome != "." && nome != "..") {
            nomes.push_back(std::move(nome));
        }
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// write() may take fewer bytes than asked: of 100 it may accept 60, and the next turn sends the
// other 40 from p + 60. On false, part of the data may already be written.
bool escreverTudo(int fd, const char* p, std::size_t resta) {
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, resta);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        resta -= static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a file for reading when it is a regular file (fills `st`); an invalid descriptor
// otherwise. O_NONBLOCK keeps a named pipe without a writer from holding us in open().
Descritor abrirArquivoComum(const std::string& caminho, struct stat& st) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // The check uses the open descriptor, not the path, so the file examined is the one that will
    // be read, even if the name is replaced meanwhile.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return Descritor{};
    }
    return fd;
}

}  // namespace

namespace sistema {

const char kSeparador = '/';
const int kErroNomeOcupado = EEXIST;

class Aberto {
public:
    explicit Aberto(Descritor fd) : fd(std::move(fd)) {}
    Descritor fd;
};

// The destructor drops close()'s result; call fechar first where a late write error matters.
void FechaAberto::operator()(Aberto* aberto) const noexcept {
    delete aberto;
}

AbertoProprio abrirLeitura(const std::string& caminho, std::uint64_t& tamanho) {
    struct stat st {};
    Descritor fd = abrirArquivoComum(caminho, st);
    if (!fd) {
        return nullptr;
    }
    tamanho = static_cast<std::uint64_t>(st.st_size);
    return AbertoProprio(new Aberto(std::move(fd)));
}

long long ler(Aberto& aberto, char* destino, std::size_t quantos) {
    for (;;) {
        const ssize_t n = ::read(aberto.fd.get(), destino, quantos);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// Its mode follows the umask.
AbertoProprio criarExclusivo(const std::string& caminho, int& erro) {
    Descritor fd(
        ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        erro = errno;
        return nullptr;
    }
    erro = 0;
    return AbertoProprio(new Aberto(std::move(fd)));
}

bool escrever(Aberto& aberto, std::string_view dados) {
    return aberto.fd && escreverTudo(aberto.fd.get(), dados.data(), dados.size());
}

bool fechar(Aberto& aberto) {
    return aberto.fd.fechar() == 0;
}

void falhar(int erro, const std::string& texto) {
    throw std::system_error(erro, std::generic_category(), texto);
}

}  // namespace sistema

bool arquivoExiste(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool pastaExiste(const std::string& caminho) {
    struct stat st {};
    return ::stat(pastaParaAbrir(caminho).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool apagarArquivo(const std::string& caminho) {
    return ::unlink(caminho.c_str()) == 0;
}

bool criarPasta(const std::string& caminho) {
    return ::mkdir(caminho.c_str(), 0777) == 0;
}

// An exact name wins, and lstat() lets even a dangling link count as one. Otherwise the first
// match in sorted order is taken: with "DADOS.FDB" and "Dados.fdb" present, "dados.fdb" gives
// "DADOS.FDB". Without a match the exact path comes back, so a result does not prove that the file
// exists.
std::string localizar(const std::string& pasta, const std::string& nome) {
    const std::string exato = juntar(pasta, nome);
    struct stat st {};
    if (::lstat(exato.c_str(), &st) == 0) {
        return exato;
    }
    for (const std::string& entrada : nomesDaPasta(pasta)) {
        if (texto::iguaisSemCaixa(entrada, nome)) {
            return juntar(pasta, entrada);
        }
    }
    return exato;
}

std::vector<std::string> listarArquivos(const std::string& pasta) {
    std::vector<std::string> arquivos;
    for (std::string& nome : nomesDaPasta(pasta)) {
        if (arquivoExiste(juntar(pasta, nome))) {
            arquivos.push_back(std::move(nome));
        }
    }
    return arquivos;
}

// rename() puts the finished temporary file in place in one step, so whoever opens the path finds
// the old content or the new, not a half-written file. Failure throws std::system_error.
void gravarArquivo(const std::string& caminho, const std::string& conteudo) {
    std::string temporario;
    int erro = 0;
    const sistema::AbertoProprio aberto = sistema::criarTemporario(caminho, temporario, erro);
    if (!aberto) {
        sistema::falhar(erro, "Não foi possível gravar o arquivo " + caminho);
    }
    Descritor& fd = aberto->fd;
    struct stat anterior {};
    const bool substitui = ::stat(caminho.c_str(), &anterior) == 0 && S_ISREG(anterior.st_mode);
    // The order matters: the old permissions are set before the name switches, and close() comes
    // before rename() because it may be the first to report a failed write. A failing step stops
    // the chain and leaves the old file in place.
    const bool ok = escreverTudo(fd.get(), conteudo.data(), conteudo.size()) &&
                    (!substitui || ::fchmod(fd.get(), anterior.st_mode & 07777) == 0) &&
                    fd.fechar() == 0 && ::rename(temporario.c_str(), caminho.c_str()) == 0;
    if (!ok) {
        erro = errno;
        ::unlink(temporario.c_str());
        sistema::falhar(erro, "Não foi possível gravar o arquivo " + caminho);
    }
}

bool copiarArquivo(const std::string& origem, const std::string& destino) {
    struct stat st {};
    const Descritor entrada = abrirArquivoComum(origem, st);
    if (!entrada) {
        return false;
    }
    // O_EXCL refuses an existing destination, so the unlink() after a failure removes a file that
    // this call created.
    Descritor saida(
        ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
    if (!saida) {
        return false;
    }
    bool ok = true;
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(entrada.get(), bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!escreverTudo(saida.get(), bloco, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // The times are set after the last write, which would renew them. fchmod() brings back bits
    // the umask took at creation: with umask 022, a 0664 source is created as 0644 and then set to
    // 0664.
    const timespec tempos[2] = {st.st_atim, st.st_mtim};
    ok =
        ok && ::fchmod(saida.get(), st.st_mode & 0777) == 0 && ::futimens(saida.get(), tempos) == 0;
    // close() stands first so that it runs even when ok is already false.
    ok = saida.fechar() == 0 && ok;
    if (!ok) {
        ::unlink(destino.c_str());
    }
    return ok;
}

bool moverArquivo(const std::string& origem, const std::string& destino) {
    if (::renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name as well.
    return ::link(origem.c_str(), destino.c_str()) == 0 && ::unlink(origem.c_str()) == 0;
}

bool tornarExecutavel(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0) {
        return false;
    }
    // A read bit brings the execute bit of the same class: 0644 & 0444 is 0444, shifted to 0111,
    // so the mode becomes 0755; 0600 becomes 0700.
    const mode_t modo = st.st_mode & 07777;
    return ::chmod(caminho.c_str(), modo | ((modo & 0444) >> 2)) == 0;
}

std::optional<std::chrono::system_clock::time_point> dataModificacao(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const auto desdeEpoca =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(desdeEpoca));
}

std::string caminhoExecutavel() {
    std::string caminho(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", caminho.data(), caminho.size());
        if (n < 0) {
            throw std::system_error(errno, std::generic_category(),
                                    "Não foi possível obter o caminho do programa");
        }
        // readlink() cuts a long path silently and adds no terminator, so a full buffer may hold a
        // cut path: 256 bytes in a buffer of 256 lead to another try with 512.
        if (static_cast<std::size_t>(n) < caminho.size()) {
            caminho.resize(static_cast<std::size_t>(n));
            return caminho;
        }
        caminho.resize(caminho.size() * 2);
    }
}

std::string caminhoAbsoluto(const std::string& caminho) {
    std::error_code erro;
    std::string absoluto = std::filesystem::absolute(caminho, erro).string();
    return erro ? caminho : absoluto;
}

}  // namespace melkora::platform::arquivos
