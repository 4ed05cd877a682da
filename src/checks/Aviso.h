#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace melkora::checks {

// The eight header items of the notice.
std::vector<std::string> CabecalhoMensagens(const std::string& nomeAcesso);
// The notice file's bytes: every item followed by CR LF.
std::string ConteudoArquivoMensagens(const std::vector<std::string>& itens);

// The notice of this start-up: the header, then the entries the checks add, numbered from 1.
// An item may hold line breaks of its own and still count as one.
class Aviso {
public:
    static constexpr std::size_t kItensCabecalho = 8;

    // The header for the user's login name; the next entry is number 1.
    void iniciar(const std::string& nomeAcesso);

    // Appends one numbered entry and advances the number.
    void AdicionarMensagemSistema(const std::string& texto);
    // Appends an item as it is; the number moves only by `numerosUsados`.
    void adicionarItem(std::string item, std::int32_t numerosUsados = 0);

    const std::vector<std::string>& itens() const { return itens_; }
    // The items after the header.
    std::vector<std::string> entradas() const;
    // True once a check added something after the header.
    bool temEntradas() const { return itens_.size() > kItensCabecalho; }
    std::int32_t numero() const { return numero_; }

    // For a notice put together by hand (tests, the self-check).
    void definirItens(std::vector<std::string> itens) { itens_ = std::move(itens); }
    void definirNumero(std::int32_t numero) { numero_ = numero; }

    std::string conteudo() const { return ConteudoArquivoMensagens(itens_); }

private:
    std::vector<std::string> itens_;
    std::int32_t numero_ = 0;
};

}  // namespace melkora::checks
