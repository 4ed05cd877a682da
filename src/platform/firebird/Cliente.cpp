#include "platform/firebird/Cliente.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Biblioteca.h"
#include "platform/Texto.h"
#include "platform/Variaveis.h"
#include "platform/firebird/Banco.h"

namespace melkora::fb {

std::string caminhoBibliotecaCliente() {
    const auto definido = platform::variaveis::ler("MELKORA_FBCLIENT");
    return definido && !definido->empty() ? *definido : platform::nomeBibliotecaFirebird();
}

namespace {

std::vector<std::intptr_t> codigosDoStatus(const std::intptr_t* vetor) {
    std::vector<std::intptr_t> codigos;
    while (vetor != nullptr && *vetor != isc_arg_end) {
        switch (vetor[0]) {
            case isc_arg_gds:
                codigos.push_back(vetor[1]);
                vetor += 2;
                break;
            case isc_arg_cstring:
                vetor += 3;
                break;
            default:
                vetor += 2;
                break;
        }
    }
    return codigos;
}

}  // namespace

Cliente& Cliente::instancia() {
    // A failed load throws out of the initialisation, so the next call tries again.
    static Cliente cliente(caminhoBibliotecaCliente());
    return cliente;
}

Cliente::Cliente(const std::string& caminho) {
    std::optional<platform::Biblioteca> biblioteca;
    try {
        biblioteca.emplace(caminho);
    } catch (const std::runtime_error& erro) {
        throw erroCliente("Biblioteca cliente do Firebird não encontrada: " + caminho + ": " +
                          erro.what());
    }
    // The OO API came with Firebird 3; an older client (2.5) lacks its entry point.
    using Funcao = Firebird::IMaster* (*)();
    auto obterMaster = reinterpret_cast<Funcao>(biblioteca->simbolo("fb_get_master_interface"));
    if (obterMaster == nullptr) {
        throw erroCliente("Biblioteca cliente do Firebird inválida: " + caminho +
                          ": não tem fb_get_master_interface (é preciso o cliente do Firebird 3 "
                          "ou mais novo)");
    }
    biblioteca->manter();
    master_ = obterMaster();
    provedor_ = master_->getDispatcher();
    util_ = master_->getUtilInterface();
}

Cliente::~Cliente() {
    // Ends the client's and the embedded engine's threads before the process goes away.
    Firebird::IStatus* status = master_->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    provedor_->shutdown(&wrapper, 0, fb_shutrsn_app_stopped);
    provedor_->release();
    status->dispose();
}

Status::Status()
    : cliente_(Cliente::instancia()), status_(cliente_.master()->getStatus()), wrapper_(status_) {}

Status::~Status() {
    status_->dispose();
}

bool Status::falhou() const {
    return (const_cast<Firebird::CheckStatusWrapper&>(wrapper_).getState() &
            Firebird::IStatus::STATE_ERRORS) != 0;
}

Erro Status::erro() {
    std::array<char, 4096> texto{};
    unsigned tamanho = cliente_.util()->formatStatus(texto.data(), texto.size(), &wrapper_);
    std::string mensagem(texto.data(), std::min<std::size_t>(tamanho, texto.size() - 1));
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\r')) {
        mensagem.pop_back();
    }
    return Erro(platform::texto::utf8OuCp1252(mensagem), codigosDoStatus(wrapper_.getErrors()));
}

void Status::verificar() {
    if (falhou()) {
        throw erro();
    }
    limpar();
}

Erro erroCliente(const std::string& mensagem) {
    return Erro(mensagem, {}, kClasseErroCliente);
}

bool conexaoPerdida(const Erro& erro) {
    for (std::intptr_t codigo :
         {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
          isc_conn_lost, isc_att_shutdown, isc_shutdown}) {
        if (erro.contem(codigo)) {
            return true;
        }
    }
    return false;
}

}  // namespace melkora::fb
