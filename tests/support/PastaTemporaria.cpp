#include "support/PastaTemporaria.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace melkora::teste {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text; std::filesystem takes them as such only from char8_t (on Windows a
// plain string would go through the ANSI code page).
fs::path caminhoDe(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string textoDe(const fs::path& caminho) {
    const std::u8string u8 = caminho.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

PastaTemporaria::PastaTemporaria() {
    std::random_device aleatorio;
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const fs::path caminho =
            fs::temp_directory_path() / ("melkora-teste-" + std::to_string(aleatorio()));
        // Made only when no entry had the name: no one else's folder is taken over.
        if (fs::create_directory(caminho)) {
            fs::permissions(caminho, fs::perms::owner_all, fs::perm_options::replace);
            caminho_ = textoDe(caminho);
            return;
        }
    }
    throw std::runtime_error("não foi possível criar uma pasta temporária");
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code erro;
    fs::remove_all(caminhoDe(caminho_), erro);
}

std::string PastaTemporaria::escrever(const std::string& nome, const std::string& conteudo) const {
    const fs::path caminho = caminhoDe(caminho_) / caminhoDe(nome);
    fs::create_directories(caminho.parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo << conteudo;
    if (!arquivo) {
        throw std::runtime_error("não foi possível escrever " + textoDe(caminho));
    }
    return textoDe(caminho);
}

std::string PastaTemporaria::criarPasta(const std::string& nome) const {
    const fs::path caminho = caminhoDe(caminho_) / caminhoDe(nome);
    fs::create_directories(caminho);
    return textoDe(caminho);
}

std::string LerTudo(const std::string& caminho) {
    std::ifstream arquivo(caminhoDe(caminho), std::ios::binary);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

}  // namespace melkora::teste
