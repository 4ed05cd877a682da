#include "support/GuardaConectado.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <stdexcept>

#include "platform/firebird/Banco.h"

namespace melkora::teste {

namespace {

Firebird::IMaster* Mestre() {
    // The same client library the program loads; dlopen hands back the loaded one.
    void* biblioteca = ::dlopen(fb::caminhoBibliotecaCliente().c_str(), RTLD_NOW);
    if (!biblioteca) {
        throw std::runtime_error("GuardaConectado: client library not found");
    }
    using Funcao = Firebird::IMaster* (*)();
    auto funcao = reinterpret_cast<Funcao>(::dlsym(biblioteca, "fb_get_master_interface"));
    if (!funcao) {
        throw std::runtime_error("GuardaConectado: fb_get_master_interface missing");
    }
    return funcao();
}

std::string Mensagem(Firebird::IMaster* mestre, const Firebird::FbException& erro) {
    char texto[1024];
    mestre->getUtilInterface()->formatStatus(texto, sizeof texto, erro.getStatus());
    return texto;
}

}  // namespace

GuardaConectado::GuardaConectado(const std::string& nomeBanco, const std::string& senha,
                                 const std::string& programa) {
    Firebird::IMaster* mestre = Mestre();
    Firebird::ThrowStatusWrapper status(mestre->getStatus());
    Firebird::IXpbBuilder* dpb = nullptr;
    try {
        dpb = mestre->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB,
                                                        nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        if (!senha.empty()) {
            dpb->insertString(&status, isc_dpb_password, senha.c_str());
        }
        dpb->insertString(&status, isc_dpb_process_name, programa.c_str());
        Firebird::IProvider* provedor = mestre->getDispatcher();
        try {
            anexo_ = provedor->attachDatabase(
                &status, nomeBanco.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        } catch (...) {
            provedor->release();
            throw;
        }
        provedor->release();
        dpb->dispose();
        status.dispose();
    } catch (const Firebird::FbException& erro) {
        const std::string mensagem = Mensagem(mestre, erro);
        if (dpb) {
            dpb->dispose();
        }
        status.dispose();
        throw std::runtime_error("GuardaConectado: " + mensagem);
    }
}

GuardaConectado::~GuardaConectado() {
    auto* anexo = static_cast<Firebird::IAttachment*>(anexo_);
    Firebird::IStatus* status = Mestre()->getStatus();
    Firebird::CheckStatusWrapper verificacao(status);
    anexo->detach(&verificacao);
    if (verificacao.getState() & Firebird::IStatus::STATE_ERRORS) {
        anexo->release();
    }
    status->dispose();
}

}  // namespace melkora::teste
