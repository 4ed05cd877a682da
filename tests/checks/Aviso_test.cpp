/*
 * Pins the exact bytes of the message file: CabecalhoMensagens supplies the opening entries and
 * ConteudoArquivoMensagens joins them, ending each entry with CRLF.
 */
#include <gtest/gtest.h>

#include "checks/Aviso.h"

namespace melkora::checks {
namespace {

TEST(ArquivoMensagens, HeaderBytesWithAndWithoutLoginName) {
    const std::string corpo =
        ".\r\n"
        "Esta mensagem foi gerada pelo melkora Assistente.\r\n"
        "Sempre que você abrir o sistema eu farei estas verificações para ter certeza que está "
        "tudo em ordem.\r\n"
        "Veja abaixo algumas pendências que encontrei na sua base de dados.\r\n"
        "É importante que avalie cada um destes itens e tome as medidas necessárias.\r\n"
        "Caso tenha alguma dúvida em como proceder, entre em contato com o suporte técnico da "
        "melkora.\r\n"
        "Obrigado pela atenção.\r\n"
        "\rREGISTRO DE OCORRÊNCIAS:\r\n";
    EXPECT_EQ(ConteudoArquivoMensagens(CabecalhoMensagens("demo")), "Olá, demo" + corpo);
    EXPECT_EQ(ConteudoArquivoMensagens(CabecalhoMensagens("")), "Olá, " + corpo);
    // Counts entries, not bytes: the greeting plus seven more, the last of which starts with its
    // own carriage return.
    EXPECT_EQ(CabecalhoMensagens("x").size(), 8u);
}

TEST(ArquivoMensagens, ItemsWithLineBreaksStayOneItemEach) {
    // Inner line breaks pass through untouched, and the empty entry still yields a bare CRLF.
    EXPECT_EQ(ConteudoArquivoMensagens({"1)a\r2)b", "", "x"}), "1)a\r2)b\r\n\r\nx\r\n");
    EXPECT_EQ(ConteudoArquivoMensagens({}), "");
}

}  // namespace
}  // namespace melkora::checks
