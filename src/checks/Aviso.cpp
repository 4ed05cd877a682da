/*
 * Builds the start-up notice as a list of text items: a fixed header first, then whatever the
 * checks append. iniciar must run before entries are added, since it replaces the list and
 * restarts the numbering. Numbers are written into the text on insertion, so later changes never
 * renumber earlier entries.
 */
#include "checks/Aviso.h"

namespace melkora::checks {

std::vector<std::string> CabecalhoMensagens(const std::string& nomeAcesso) {
    // Must yield exactly kItensCabecalho items, because entradas and temEntradas tell header from
    // entries by position alone.
    return {
        "Olá, " + nomeAcesso + ".",
        "Esta mensagem foi gerada pelo melkora Assistente.",
        "Sempre que você abrir o sistema eu farei estas verificações para ter certeza que está "
        "tudo em ordem.",
        "Veja abaixo algumas pendências que encontrei na sua base de dados.",
        "É importante que avalie cada um destes itens e tome as medidas necessárias.",
        "Caso tenha alguma dúvida em como proceder, entre em contato com o suporte técnico da "
        "melkora.",
        "Obrigado pela atenção.",
        "\rREGISTRO DE OCORRÊNCIAS:",
    };
}

std::string ConteudoArquivoMensagens(const std::vector<std::string>& itens) {
    std::string conteudo;
    for (const auto& item : itens) {
        conteudo += item;
        conteudo += "\r\n";
    }
    return conteudo;
}

void Aviso::iniciar(const std::string& nomeAcesso) {
    itens_ = CabecalhoMensagens(nomeAcesso);
    numero_ = 1;
}

void Aviso::AdicionarMensagemSistema(const std::string& texto) {
    itens_.push_back(std::to_string(numero_) + ")" + texto);
    ++numero_;
}

void Aviso::adicionarItem(std::string item, std::int32_t numerosUsados) {
    // The text must already carry its numbers: at numero_ 3, an item holding entries 3 and 4
    // passes 2, so the next is 5.
    itens_.push_back(std::move(item));
    numero_ += numerosUsados;
}

std::vector<std::string> Aviso::entradas() const {
    // Also covers a list shorter than the header, where the iterator below would pass the end.
    if (itens_.size() <= kItensCabecalho) {
        return {};
    }
    return {itens_.begin() + kItensCabecalho, itens_.end()};
}

}  // namespace melkora::checks
