#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What platform/Arquivos.cpp asks of each system to build the file helpers that read and write
// the same way everywhere. Each system's Arquivos.cpp defines it; nothing else includes it.
namespace melkora::platform::arquivos::sistema {

// The separator written between a folder and a name ("/", on Windows "\").
extern const char kSeparador;
// The system's error code for a name that an entry has already.
extern const int kErroNomeOcupado;

// A file open for reading or for writing; the handle is the system's own.
class Aberto;
struct FechaAberto {
    void operator()(Aberto* aberto) const noexcept;
};
using AbertoProprio = std::unique_ptr<Aberto, FechaAberto>;

// Opens a regular file for reading and gives its size; nullptr when it is missing, no regular
// file (a folder, pipe, device or socket) or cannot be read. Never waits for a writer.
AbertoProprio abrirLeitura(const std::string& caminho, std::uint64_t& tamanho);
// Reads up to `quantos` bytes: the number read, 0 at the end, -1 on failure.
long long ler(Aberto& aberto, char* destino, std::size_t quantos);

// Creates `caminho` for writing only when no entry (a link included) had the name, so a file
// planted under it is never written through; nullptr and the system's error code otherwise.
AbertoProprio criarExclusivo(const std::string& caminho, int& erro);
// Writes all the bytes; false when they could not all be written.
bool escrever(Aberto& aberto, std::string_view dados);
// Closes now; false when the close failed (a write's error may only show here).
bool fechar(Aberto& aberto);

// Throws std::system_error for the system's error code `erro`, `texto` saying what failed.
[[noreturn]] void falhar(int erro, const std::string& texto);

// Shared by both systems (platform/Arquivos.cpp): a new file beside `caminho` under a name that
// ArquivoNovo's rules give (see nomeArquivoNovo) and that no entry had; nullptr and the system's
// error code when none could be created.
AbertoProprio criarTemporario(const std::string& caminho, std::string& nomeTemporario, int& erro);

}  // namespace melkora::platform::arquivos::sistema
