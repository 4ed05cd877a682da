#include "platform/firebird/Banco.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "platform/firebird/BancoImpl.h"

namespace melkora::fb {

namespace {

// Seconds the client waits for a remote server's first answer while attaching (the watchdog's
// limit covers the whole attach; this one gives the client's own message when it is enough).
constexpr int kTempoConexaoSegundos = 15;
// A database opened by the engine inside this process gets the page cache of a classic
// attachment, not the 2048 pages a server shares among its users: the program runs a few small
// queries for hours, and every cached page, with its descriptor, stays resident all that time.
// A cache size kept in the database's header still wins.
constexpr const char* kConfiguracaoEmbutida = "DefaultDbCachePages = 256";
// Longest time the close waits for the server: after it the link is cut, and whatever did not
// get an answer counts as lost.
constexpr std::chrono::seconds kEsperaFechamento{10};

// "host:path", "host/port:path", "inet://host/path" or "\\host\path"; "C:\path" is local.
bool nomeRemoto(const std::string& nome) {
    if (nome.rfind("\\\\", 0) == 0) {
        return true;
    }
    const auto doisPontos = nome.find(':');
    return doisPontos != std::string::npos && doisPontos > 1;
}

// A transaction's database and parameters, as isc_start_multiple takes them.
struct Teb {
    isc_db_handle* banco;
    ISC_LONG tamanho;
    const ISC_SCHAR* tpb;
};

template <class T>
void remover(std::vector<T*>& lista, T* item) {
    lista.erase(std::remove(lista.begin(), lista.end(), item), lista.end());
}

}  // namespace

std::string semControlesNasPontas(const std::string& texto) {
    auto visivel = [](char c) { return static_cast<unsigned char>(c) > 32; };
    auto inicio = std::find_if(texto.begin(), texto.end(), visivel);
    auto fim = std::find_if(texto.rbegin(), texto.rend(), visivel).base();
    return inicio < fim ? std::string(inicio, fim) : std::string();
}

Dpb dpbConexao(const std::string& nome, const ParametrosConexao& parametros,
               const Cliente& cliente) {
    Dpb dpb;
    dpb.texto(isc_dpb_user_name, parametros.usuario);
    dpb.texto(isc_dpb_password, parametros.senha);
    if (nomeRemoto(nome)) {
        dpb.inteiro(isc_dpb_connect_timeout, kTempoConexaoSegundos);
    } else if (cliente.versaoPrincipal() >= 3) {
        // Only Firebird 3 and later know the item; an older one would refuse the attach.
        dpb.texto(isc_dpb_config, kConfiguracaoEmbutida);
    }
    return dpb;
}

// Conexao

isc_db_handle* Conexao::Impl::exigirAnexo() {
    if (anexo == 0) {
        throw erroCliente("Banco de dados não conectado");
    }
    return &anexo;
}

void Conexao::Impl::verificar(Status& status) {
    if (enlace != nullptr && enlace->cortado()) {
        perdida = true;
    }
    if (!status.falhou()) {
        status.limpar();
        return;
    }
    Erro erro = status.erro();
    if (erro.conexaoPerdida()) {
        perdida = true;
    }
    throw erro;
}

void Conexao::Impl::encerrar() noexcept {
    if (anexo == 0) {
        return;
    }
    {
        // Releasing a handle may talk to the server too: the whole close is watched.
        const Enlace::Espera espera(enlace.get(), kEsperaFechamento);
        bool conversar = !perdida;
        for (ConsultaVinculada* consulta : consultas) {
            conversar = consulta->liberarComando(conversar) && conversar;
            consulta->segurando = false;
        }
        for (Transacao::Impl* transacao : transacoes) {
            transacao->abertas.clear();
            conversar = transacao->descartar(conversar) && conversar;
        }
        // Also over a lost link: the client then frees the attachment and what is left of it
        // without waiting (the link is cut or gone).
        Status status(*cliente);
        tentar(status, cliente->detachDatabase, &anexo);
        anexo = 0;
    }
    enlace.reset();
    perdida = false;
}

Conexao::Conexao(std::shared_ptr<Cliente> cliente) : impl_(std::make_unique<Impl>()) {
    if (!cliente) {
        throw std::invalid_argument("conexão sem cliente do Firebird");
    }
    impl_->cliente = std::move(cliente);
    impl_->padrao = std::make_unique<Transacao>(*this);
    impl_->padrao->impl().padrao = true;
}

Conexao::~Conexao() {
    fechar();
    impl_->padrao.reset();
    for (Transacao::Impl* transacao : impl_->transacoes) {
        transacao->conexao = nullptr;
    }
    for (ConsultaVinculada* consulta : impl_->consultas) {
        consulta->conexao = nullptr;
    }
}

void Conexao::conectar(const std::string& nomeBanco, const ParametrosConexao& parametros,
                       std::chrono::milliseconds limite) {
    if (impl_->anexo != 0) {
        throw erroCliente("A conexão já está aberta");
    }
    const std::string nome = semControlesNasPontas(nomeBanco);
    Cliente& cliente = *impl_->cliente;
    Status status(cliente);
    const Dpb dpb = dpbConexao(nome, parametros, cliente);
    if (nomeRemoto(nome)) {
        impl_->enlace = std::make_unique<Enlace>(limite);
    }
    isc_db_handle anexo = 0;
    try {
        impl_->chamar(status, cliente.attachDatabase, 0, nome.c_str(), &anexo, dpb.tamanho(),
                      dpb.dados());
    } catch (...) {
        impl_->enlace.reset();
        impl_->perdida = false;
        throw;
    }
    if (impl_->enlace) {
        std::function<void()> abortar;
        if (auto cancelar = cliente.cancelOperation) {
            abortar = [cancelar, anexo]() mutable {
                ISC_STATUS_ARRAY vetor{};
                cancelar(vetor, &anexo, fb_cancel_abort);
            };
        }
        impl_->enlace->anexado(std::move(abortar));
    }
    impl_->anexo = anexo;
    impl_->perdida = false;
}

bool Conexao::conectado() const {
    return impl_->anexo != 0;
}

bool Conexao::remota() const {
    return impl_->anexo != 0 && impl_->enlace != nullptr;
}

void Conexao::fechar() noexcept {
    impl_->encerrar();
}

Transacao& Conexao::transacaoPadrao() {
    return *impl_->padrao;
}

// Transacao

isc_tr_handle* Transacao::Impl::garantirAtiva() {
    if (transacao != 0) {
        return &transacao;
    }
    if (conexao == nullptr) {
        throw erroCliente("Banco de dados não conectado");
    }
    static constexpr ISC_SCHAR kTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};
    Status status(*cliente);
    Teb teb{conexao->exigirAnexo(), sizeof kTpb, kTpb};
    isc_tr_handle nova = 0;
    conexao->chamar(status, cliente->startMultiple, &nova, 1, &teb);
    transacao = nova;
    return &transacao;
}

void Transacao::Impl::segurar(ConsultaVinculada* consulta) {
    if (!consulta->segurando) {
        abertas.push_back(consulta);
        consulta->segurando = true;
    }
}

void Transacao::Impl::soltar(ConsultaVinculada* consulta) {
    if (!consulta->segurando) {
        return;
    }
    remover(abertas, consulta);
    consulta->segurando = false;
    if (padrao && abertas.empty()) {
        commit();
    }
}

void Transacao::Impl::fecharAbertas() noexcept {
    for (ConsultaVinculada* consulta : abertas) {
        consulta->fecharCursor(conexao != nullptr && !conexao->perdida);
        consulta->segurando = false;
    }
    abertas.clear();
}

void Transacao::Impl::commit() {
    if (transacao == 0) {
        return;
    }
    fecharAbertas();
    Status status(*cliente);
    // A successful commit frees the handle.
    conexao->chamar(status, cliente->commitTransaction, &transacao);
}

void Transacao::Impl::commitRetaining() {
    if (transacao == 0) {
        return;
    }
    Status status(*cliente);
    conexao->chamar(status, cliente->commitRetaining, &transacao);
}

void Transacao::Impl::rollback() {
    if (transacao == 0) {
        return;
    }
    fecharAbertas();
    Status status(*cliente);
    conexao->chamar(status, cliente->rollbackTransaction, &transacao);
}

bool Transacao::Impl::descartar(bool conversar) noexcept {
    if (transacao == 0) {
        return conversar;
    }
    if (conversar) {
        Status status(*cliente);
        if (conexao->tentar(status, cliente->commitTransaction, &transacao)) {
            transacao = 0;
            return true;
        }
    }
    // The detach that follows frees it in the client.
    transacao = 0;
    return false;
}

Transacao::Transacao(Conexao& conexao) : conexao_(conexao), impl_(std::make_unique<Impl>()) {
    impl_->cliente = conexao.impl().cliente;
    impl_->conexao = &conexao.impl();
    impl_->conexao->transacoes.push_back(impl_.get());
}

Transacao::~Transacao() {
    try {
        impl_->commit();
    } catch (const Erro&) {
        // Freed by the connection's close.
        impl_->transacao = 0;
    }
    for (ConsultaVinculada* consulta : impl_->vinculadas) {
        consulta->transacao = nullptr;
    }
    if (impl_->conexao != nullptr) {
        remover(impl_->conexao->transacoes, impl_.get());
    }
}

bool Transacao::ativa() const {
    return impl_->transacao != 0;
}

void Transacao::iniciar() {
    impl_->garantirAtiva();
}

void Transacao::commit() {
    impl_->commit();
}

void Transacao::commitRetaining() {
    impl_->commitRetaining();
}

void Transacao::rollback() {
    impl_->rollback();
}

}  // namespace melkora::fb
