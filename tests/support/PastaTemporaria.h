#pragma once

#include <string>

namespace melkora::teste {

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::string& caminho() const { return caminho_; }
    // Path of a name inside the folder.
    std::string operator/(const std::string& nome) const { return caminho_ + "/" + nome; }
    // Writes a file (creating its folders) and returns its path.
    std::string escrever(const std::string& nome, const std::string& conteudo) const;
    std::string criarPasta(const std::string& nome) const;

private:
    std::string caminho_;
};

std::string LerTudo(const std::string& caminho);

}  // namespace melkora::teste
