#include "support/PastaTemporaria.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace melkora::teste {

namespace fs = std::filesystem;

PastaTemporaria::PastaTemporaria() {
    std::string modelo = (fs::temp_directory_path() / "melkora-teste-XXXXXX").string();
    if (mkdtemp(modelo.data()) == nullptr) {
        throw std::runtime_error("mkdtemp falhou");
    }
    caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code erro;
    fs::remove_all(caminho_, erro);
}

std::string PastaTemporaria::escrever(const std::string& nome, const std::string& conteudo) const {
    const fs::path caminho = fs::path(caminho_) / nome;
    fs::create_directories(caminho.parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo << conteudo;
    if (!arquivo) {
        throw std::runtime_error("não foi possível escrever " + caminho.string());
    }
    return caminho.string();
}

std::string PastaTemporaria::criarPasta(const std::string& nome) const {
    const fs::path caminho = fs::path(caminho_) / nome;
    fs::create_directories(caminho);
    return caminho.string();
}

std::string LerTudo(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

}  // namespace melkora::teste
