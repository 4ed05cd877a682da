/*
 * Gives message boxes one path: the text is flattened to one line, written to standard error and
 * the log, then passed to the implementation's exibirMensagem unless the end was already asked
 * for.
 */
#include "platform/Ui.h"

#include "platform/Registro.h"
#include "platform/Saida.h"

namespace melkora::platform {

std::string linhaDiagnostico(const std::string& titulo, const std::string& texto) {
    std::string linha = titulo + ": ";
    for (std::size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        if (c == '\r') {
            linha += ' ';
            // CR LF counts as one break: "a\r\nb" gives "a b", but "a\n\nb" gets two blanks.
            if (i + 1 < texto.size() && texto[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            linha += ' ';
        } else {
            linha += c;
        }
    }
    return linha;
}

void Ui::mensagem(const std::string& texto, const std::string& titulo, Icone icone) {
    const std::string linha = linhaDiagnostico(titulo, texto);
    saida::escreverErro(linha + "\n");
    // Every icon but Erro, even Informacao, is logged as Aviso.
    registro::registrar(icone == Icone::Erro ? registro::Nivel::Erro : registro::Nivel::Aviso,
                        "caixa de mensagem: " + linha);
    if (!encerramentoPedido()) {
        exibirMensagem(texto, titulo, icone);
        // Asked again because the request can arrive while the modal box is open; an earlier one
        // leaves the flag unchanged.
        if (encerramentoPedido()) {
            pedidoComCaixaAberta_ = true;
        }
    }
}

// With an empty `fechar`, intervaloVigiaCaixas() gives zero whatever `intervalo` is stored.
void Ui::vigiarCaixas(std::chrono::milliseconds intervalo, std::function<bool()> fechar) {
    intervaloVigiaCaixas_ = intervalo;
    vigiaCaixas_ = std::move(fechar);
}

void Ui::erroPadrao(const std::string& texto) {
    mensagem(texto, "melkora Assistente", Icone::Erro);
}

}  // namespace melkora::platform
