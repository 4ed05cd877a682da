#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace melkora::platform {

// The largest INI file read. The ERP's INI files and our own hold a few kilobytes; a larger one
// is taken as unreadable, so a runaway file is never read whole (the watch reads the ERP's INI at
// every tick).
inline constexpr std::size_t kLimiteArquivoIni = std::size_t{4} << 20;

// An INI file read with the Windows profile functions' rules: section and key names ignore ASCII
// case; blanks and tabs around names and values are dropped; a value wholly in matching double
// (or single) quotes loses them; only the first section of a name is searched and its first key
// of a name wins; a line without "=" is no key; a line starting with ";" is a comment; no inline
// comments; a section header runs from "[" to the last "]"; keys before the first section are
// unreachable; any line length; CR, LF and CR LF end a line; a UTF-8 BOM is skipped; a file
// that is not valid UTF-8 is read as Windows-1252.
class ArquivoIni {
public:
    // A missing or unreadable file gives an empty INI: every read returns its default. So does
    // anything but a regular file, and a file larger than kLimiteArquivoIni.
    static ArquivoIni carregar(const std::string& caminho);
    static ArquivoIni deTexto(const std::string& conteudo);

    std::string ler(const std::string& secao, const std::string& chave,
                    const std::string& padrao = "") const;

private:
    void lerLinha(std::string_view linha);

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
