/*
 * Parses INI text into sections in file order, each with its keys in order, and answers lookups
 * from that list. carregar reads the file and passes it to deTexto, which decodes it, cuts it into
 * lines and feeds them to lerLinha. Each key joins the latest section, so lines must be handled in
 * order.
 */
#include "platform/Ini.h"

#include <string_view>

#include "platform/Arquivos.h"
#include "platform/Texto.h"

namespace melkora::platform {

namespace {

constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

// A value wholly enclosed in matching double or single quotes loses them, as Windows does.
std::string semAspas(std::string valor) {
    // The length test keeps a lone quote from counting as both ends.
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') &&
        valor.back() == valor.front()) {
        return valor.substr(1, valor.size() - 2);
    }
    return valor;
}

}  // namespace

ArquivoIni ArquivoIni::carregar(const std::string& caminho) {
    auto conteudo = arquivos::lerArquivo(caminho, kLimiteArquivoIni);
    // An unreadable or oversized file acts as an empty one: every lookup gives its default.
    return conteudo ? deTexto(*conteudo) : ArquivoIni{};
}

ArquivoIni ArquivoIni::deTexto(const std::string& conteudo) {
    std::string_view bytes = conteudo;
    if (bytes.starts_with(kBomUtf8)) {
        bytes.remove_prefix(kBomUtf8.size());
    }
    const std::string texto = texto::utf8OuCp1252(bytes);

    ArquivoIni ini;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", pos);
        if (fim == std::string::npos) {
            fim = texto.size();
        }
        ini.lerLinha(std::string_view(texto).substr(pos, fim - pos));
        // CR, LF and CR LF each end one line.
        const bool crlf = fim + 1 < texto.size() && texto[fim] == '\r' && texto[fim + 1] == '\n';
        // For "a\r\nb", `fim` is 1 and the next line starts at 3. A last line without an ending
        // puts `pos` past the size, which ends the loop.
        pos = fim + (crlf ? 2 : 1);
    }
    return ini;
}

void ArquivoIni::lerLinha(std::string_view linhaBruta) {
    const std::string linha = texto::aparar(linhaBruta);
    if (linha.empty() || linha.front() == ';') {
        return;
    }
    if (linha.front() == '[') {
        // The last "]" closes the header: "[a]b] x" names the section "a]b", and the rest is
        // dropped.
        const std::size_t fecha = linha.rfind(']');
        if (fecha != std::string::npos) {
            secoes_.push_back(
                Secao{texto::aparar(std::string_view(linha).substr(1, fecha - 1)), {}});
            return;
        }
        // Without "]" it is no header; it may still be a key.
    }
    const std::size_t igual = linha.find('=');
    // Keys before the first header belong to no section and are dropped.
    if (igual == std::string::npos || secoes_.empty()) {
        return;
    }
    const std::string_view vista = linha;
    // The first "=" splits, so a value may hold more of them. Trimming precedes unquoting, so k =
    // " x " keeps its inner spaces.
    secoes_.back().chaves.push_back(Chave{texto::aparar(vista.substr(0, igual)),
                                          semAspas(texto::aparar(vista.substr(igual + 1)))});
}

std::string ArquivoIni::ler(const std::string& secao, const std::string& chave,
                            const std::string& padrao) const {
    for (const Secao& s : secoes_) {
        if (!texto::iguaisSemCaixa(s.nome, secao)) {
            continue;
        }
        // Only the first section of a name is searched.
        for (const Chave& c : s.chaves) {
            if (texto::iguaisSemCaixa(c.nome, chave)) {
                // The first of duplicate keys wins, and a key present with an empty value gives
                // that, not `padrao`.
                return c.valor;
            }
        }
        return padrao;
    }
    return padrao;
}

}  // namespace melkora::platform
