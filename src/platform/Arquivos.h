#pragma once

#include <chrono>
#include <optional>
#include <string>

// Files and folders. Paths are UTF-8 text; "/" is the separator.
namespace melkora::platform::arquivos {

bool arquivoExiste(const std::string& caminho);  // a regular file (or link to one)
bool pastaExiste(const std::string& caminho);
// Deletes a file; false when it could not be deleted (the callers mostly ignore it).
bool apagarArquivo(const std::string& caminho);
bool criarPasta(const std::string& caminho);

// Path of the entry of `pasta` whose name equals `nome` ignoring letter case, as on Windows:
// an exact match wins, otherwise the first case-insensitive one. When there is none, the
// path is pasta + "/" + nome, so callers may create it under the given name.
std::string localizar(const std::string& pasta, const std::string& nome);

// Whole content; nullopt when it cannot be read.
std::optional<std::string> lerArquivo(const std::string& caminho);
// Creates or replaces the whole file; throws std::runtime_error with the reason on failure.
void gravarArquivo(const std::string& caminho, const std::string& conteudo);

std::optional<std::chrono::system_clock::time_point> dataModificacao(const std::string& caminho);

// Full path of the running program's executable.
std::string caminhoExecutavel();

// Text up to (excluding) the last "/" or "\"; empty when there is none.
std::string pastaDe(const std::string& caminho);
// Text after the last "/" or "\".
std::string nomeDe(const std::string& caminho);

}  // namespace melkora::platform::arquivos
