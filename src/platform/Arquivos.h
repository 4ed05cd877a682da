#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files and folders. Paths are UTF-8 text; the separator is "/" on Linux and "\" on Windows,
// and both split a path. Windows finds names ignoring letter case by itself.
namespace melkora::platform::arquivos {

// A regular file (or a link to one). Named pipes, devices, sockets and folders count as missing:
// every reader below takes them so.
bool arquivoExiste(const std::string& caminho);
bool pastaExiste(const std::string& caminho);
// Deletes a file; false when it could not be deleted (the callers mostly ignore it).
bool apagarArquivo(const std::string& caminho);
// Creates one folder (its parent must exist); false when it could not be created, also when
// it was there already.
bool criarPasta(const std::string& caminho);

// Path of the entry of `pasta` whose name equals `nome` ignoring letter case, as on Windows:
// an exact match wins, otherwise the first case-insensitive one in sorted order. When there is
// none, the path is pasta + "/" + nome, so callers may create it under the given name.
std::string localizar(const std::string& pasta, const std::string& nome);

// Names (without folder) of the regular files in `pasta`, hidden ones included, sorted;
// empty when the folder cannot be read.
std::vector<std::string> listarArquivos(const std::string& pasta);

// Whole-file reads are bounded; callers name a limit fit for what the file holds. The default
// suits a program file.
inline constexpr std::size_t kLimiteLeituraPadrao = std::size_t{64} << 20;

// Whole content of a regular file; nullopt when it cannot be read: missing, no regular file (a
// folder, named pipe, device or socket), no permission, or larger than `limite` bytes. Never
// waits for a writer; never reads more than `limite` + 1 bytes.
std::optional<std::string> lerArquivo(const std::string& caminho,
                                      std::size_t limite = kLimiteLeituraPadrao);
// The first line of a regular file: its bytes up to the first CR or LF, reading no more than
// `limite` bytes; a longer first line comes back cut to `limite` bytes. nullopt as lerArquivo.
std::optional<std::string> lerPrimeiraLinha(const std::string& caminho, std::size_t limite);
// Creates or replaces the whole file; throws std::runtime_error with the reason on failure.
// The content goes to a temporary file beside it first, so a failed write never leaves a
// half-written file under the name; a replaced file keeps its permissions.
void gravarArquivo(const std::string& caminho, const std::string& conteudo);

// Copies a file with its permissions and modification time, as Windows' copy does; fails when
// `destino` exists. False on failure (no partial copy is left).
bool copiarArquivo(const std::string& origem, const std::string& destino);
// Renames a file; fails when `destino` exists, as on Windows.
bool moverArquivo(const std::string& origem, const std::string& destino);
// Adds the execute permission wherever the read permission is set.
bool tornarExecutavel(const std::string& caminho);

std::optional<std::chrono::system_clock::time_point> dataModificacao(const std::string& caminho);

// Full path of the running program's executable.
std::string caminhoExecutavel();
// The path made absolute against the current folder, without looking at the disk; the path
// as it is when that fails.
std::string caminhoAbsoluto(const std::string& caminho);

// Text up to (excluding) the last "/" or "\"; empty when there is none.
std::string pastaDe(const std::string& caminho);
// Text after the last "/" or "\".
std::string nomeDe(const std::string& caminho);
// pasta + the system's separator ("/", on Windows "\") + nome, without doubling a separator that
// ends `pasta`; juntar(pasta, "") is the folder with its separator, juntar("", "") the root.
std::string juntar(const std::string& pasta, const std::string& nome);

// The name that ArquivoNovo gives its file for `nome` with a random `numero`: hidden, and
// telling what it was meant to become.
std::string nomeArquivoNovo(std::string_view nome, unsigned numero);
// True when `arquivo` is such a name for `nome` (a file a killed download left behind, say).
bool ehNomeArquivoNovo(std::string_view arquivo, std::string_view nome);

// A file made new in a folder under a name that no entry had (`nome` made unique), opened
// without following a link: a file or link planted under a fixed name is never written through.
// Downloads land here, are checked where they were written, and only then get their name. The
// file is deleted with the object unless manter() was called, so a download that is rejected,
// cut short or interrupted by an error leaves nothing behind.
class ArquivoNovo {
public:
    // Throws std::system_error when the file cannot be created (missing folder, no permission).
    ArquivoNovo(const std::string& pasta, const std::string& nome);
    ~ArquivoNovo();
    ArquivoNovo(ArquivoNovo&& outro) noexcept;
    ArquivoNovo& operator=(ArquivoNovo&&) = delete;

    const std::string& caminho() const;
    // Appends the bytes; false when they could not all be written, and at every later call.
    bool escrever(std::string_view dados);
    // Closes the file: true when every write and the close succeeded. Close it before moving it.
    bool fechar();
    // Leaves the file on disk when the object goes (it was moved to its name, say).
    void manter();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace melkora::platform::arquivos
