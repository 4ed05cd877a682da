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
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/Texto.h"

namespace melkora::platform::arquivos {

namespace {

struct FechaPasta {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Pasta = std::unique_ptr<DIR, FechaPasta>;

bool ehSeparador(char c) {
    return c == '/' || c == '\\';
}

std::size_t ultimoSeparador(const std::string& caminho) {
    return caminho.find_last_of("/\\");
}

// The folder to list: the root when the text is empty (see pastaDe).
std::string pastaParaAbrir(const std::string& pasta) {
    return pasta.empty() ? "/" : pasta;
}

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

// Creates a new file beside `caminho` that no one else uses; its mode follows the umask.
Descritor criarTemporario(const std::string& caminho, std::string& nomeTemporario) {
    std::random_device aleatorio;
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const std::string nome = nomeDe(caminho);
        nomeTemporario =
            caminho.substr(0, caminho.size() - nome.size()) + nomeArquivoNovo(nome, aleatorio());
        Descritor fd(::open(nomeTemporario.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return Descritor{};
}

// Opens a file for reading when it is a regular file (fills `st`); an invalid descriptor
// otherwise. O_NONBLOCK keeps a named pipe without a writer from holding us in open().
Descritor abrirArquivoComum(const std::string& caminho, struct stat& st) {
    Descritor fd(::open(caminho.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return Descritor{};
    }
    return fd;
}

[[noreturn]] void falhaGravacao(const std::string& caminho, int erro) {
    throw std::system_error(erro, std::generic_category(),
                            "Não foi possível gravar o arquivo " + caminho);
}

}  // namespace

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

std::optional<std::string> lerArquivo(const std::string& caminho, std::size_t limite) {
    struct stat st {};
    const Descritor fd = abrirArquivoComum(caminho, st);
    if (!fd || static_cast<std::uintmax_t>(st.st_size) > limite) {
        return std::nullopt;
    }
    std::string conteudo;
    conteudo.reserve(static_cast<std::size_t>(st.st_size));
    char bloco[65536];
    for (;;) {
        // One byte past the limit tells a file that grew, or one that reports no size (/proc).
        const std::size_t resta = limite - conteudo.size();
        const std::size_t pedido = resta < sizeof bloco ? resta + 1 : sizeof bloco;
        const ssize_t n = ::read(fd.get(), bloco, pedido);
        if (n == 0) {
            return conteudo;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (static_cast<std::size_t>(n) > resta) {
            return std::nullopt;
        }
        conteudo.append(bloco, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> lerPrimeiraLinha(const std::string& caminho, std::size_t limite) {
    struct stat st {};
    const Descritor fd = abrirArquivoComum(caminho, st);
    if (!fd) {
        return std::nullopt;
    }
    std::string linha;
    char bloco[4096];
    while (linha.size() < limite) {
        const std::size_t pedido = std::min(sizeof bloco, limite - linha.size());
        const ssize_t n = ::read(fd.get(), bloco, pedido);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        const std::string_view lido(bloco, static_cast<std::size_t>(n));
        const std::size_t fim = lido.find_first_of("\r\n");
        linha.append(lido.substr(0, fim));
        if (fim != std::string_view::npos) {
            break;
        }
    }
    return linha;
}

void gravarArquivo(const std::string& caminho, const std::string& conteudo) {
    std::string temporario;
    Descritor fd = criarTemporario(caminho, temporario);
    if (!fd) {
        falhaGravacao(caminho, errno);
    }
    struct stat anterior {};
    const bool substitui = ::stat(caminho.c_str(), &anterior) == 0 && S_ISREG(anterior.st_mode);
    const bool ok = escreverTudo(fd.get(), conteudo.data(), conteudo.size()) &&
                    (!substitui || ::fchmod(fd.get(), anterior.st_mode & 07777) == 0) &&
                    fd.fechar() == 0 && ::rename(temporario.c_str(), caminho.c_str()) == 0;
    if (!ok) {
        const int erro = errno;
        ::unlink(temporario.c_str());
        falhaGravacao(caminho, erro);
    }
}

bool copiarArquivo(const std::string& origem, const std::string& destino) {
    struct stat st {};
    const Descritor entrada = abrirArquivoComum(origem, st);
    if (!entrada) {
        return false;
    }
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
    const timespec tempos[2] = {st.st_atim, st.st_mtim};
    ok =
        ok && ::fchmod(saida.get(), st.st_mode & 0777) == 0 && ::futimens(saida.get(), tempos) == 0;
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

std::string pastaDe(const std::string& caminho) {
    const std::size_t p = ultimoSeparador(caminho);
    return p == std::string::npos ? std::string{} : caminho.substr(0, p);
}

std::string nomeDe(const std::string& caminho) {
    const std::size_t p = ultimoSeparador(caminho);
    return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

std::string juntar(const std::string& pasta, const std::string& nome) {
    if (!pasta.empty() && ehSeparador(pasta.back())) {
        return pasta + nome;
    }
    return pasta + "/" + nome;
}

struct ArquivoNovo::Estado {
    std::string caminho;
    Descritor fd;
    bool falhou = false;
    bool manter = false;
};

ArquivoNovo::ArquivoNovo(const std::string& pasta, const std::string& nome) {
    const std::string pretendido = juntar(pasta, nome);
    std::string caminho;
    Descritor fd = criarTemporario(pretendido, caminho);
    if (!fd) {
        throw std::system_error(errno, std::generic_category(),
                                "Não foi possível criar o arquivo " + pretendido);
    }
    estado_ = std::make_unique<Estado>(Estado{std::move(caminho), std::move(fd)});
}

ArquivoNovo::~ArquivoNovo() {
    if (!estado_) {
        return;
    }
    estado_->fd.fechar();
    if (!estado_->manter) {
        ::unlink(estado_->caminho.c_str());
    }
}

ArquivoNovo::ArquivoNovo(ArquivoNovo&& outro) noexcept = default;

const std::string& ArquivoNovo::caminho() const {
    return estado_->caminho;
}

bool ArquivoNovo::escrever(std::string_view dados) {
    if (estado_->falhou || !estado_->fd ||
        !escreverTudo(estado_->fd.get(), dados.data(), dados.size())) {
        estado_->falhou = true;
    }
    return !estado_->falhou;
}

bool ArquivoNovo::fechar() {
    if (estado_->fd.fechar() != 0) {
        estado_->falhou = true;
    }
    return !estado_->falhou;
}

void ArquivoNovo::manter() {
    estado_->manter = true;
}

}  // namespace melkora::platform::arquivos
