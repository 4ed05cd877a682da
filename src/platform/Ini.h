#pragma once

#include <string>
#include <vector>

namespace melkora::platform {

// An INI file read with the Windows profile functions' rules: names ignore case, blanks around
// names and values dropped, a value in matching double quotes loses them, the first section and
// the first key of a name win, no inline comments, any line length, CR/LF/CR LF line ends,
// UTF-8 BOM skipped, bytes that are not UTF-8 read as Windows-1252.
class ArquivoIni {
public:
    // A missing or unreadable file gives an empty INI: every read returns its default.
    static ArquivoIni carregar(const std::string& caminho);
    static ArquivoIni deTexto(const std::string& conteudo);

    std::string ler(const std::string& secao, const std::string& chave,
                    const std::string& padrao = "") const;

private:
    struct Chave {
        std::string nome;
        std::string valor;
    };
    struct Secao {
        std::string nome;
        std::vector<Chave> chaves;
    };
    std::vector<Secao> secoes_;
};

}  // namespace melkora::platform
