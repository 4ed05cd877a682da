/*
 * Puts the main window on a fake platform and a temporary installation, then connects it to the
 * test database with that database's own credentials.
 */
#include "support/JanelaConectada.h"

namespace melkora::teste {

namespace {

config::Ambiente AmbienteDoBanco(const InstalacaoErp& erp, const BancoTeste& banco,
                                 std::int32_t usuario) {
    config::Ambiente ambiente = erp.ambiente({std::to_string(usuario)});
    ambiente.configuracoes.usuarioBanco = banco.parametros().usuario;
    ambiente.configuracoes.senhaBanco = banco.parametros().senha;
    return ambiente;
}

}  // namespace

JanelaConectada::JanelaConectada(const BancoTeste& banco, std::int32_t usuario)
    : frm(falsa.plataforma, AmbienteDoBanco(erp, banco, usuario)) {
    frm.it_iUsuario = usuario;
    frm.ConectarBancoDados(banco.nome());
    frm.it_sMensagensSistema = app::CabecalhoMensagens("");
    frm.it_iNumeroMensagemSistema = 1;
}

std::vector<std::string> JanelaConectada::entradas() const {
    // Needs the eight header lines in place; with fewer, the range would be invalid.
    return {frm.it_sMensagensSistema.begin() + 8, frm.it_sMensagensSistema.end()};
}

}  // namespace melkora::teste
