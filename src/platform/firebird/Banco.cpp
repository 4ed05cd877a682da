#include "platform/firebird/Banco.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "platform/firebird/BancoImpl.h"

namespace melkora::fb {

namespace {

// Seconds the client waits for a remote server's first answer while attaching (the watchdog's
// limit covers the whole attach; this one gives the client's own message when it is enough).
constexpr int kTempoConexaoSegundos = 15;
constexpr int kTamanhoPagina = 8192;
// A database opened by the engine inside this process gets the page cache of a classic
// attachment, not the 2048 pages a server shares among its users: the program runs a few small
// queries for hours, and every cached page, with its descriptor, stays resident all that time.
// A cache size kept in the database's header still wins.
constexpr const char* kConfiguracaoEmbutida = "DefaultDbCachePages = 256";
// Longest time the close waits for the server: after it the link is cut, and whatever did not
// get an answer counts as lost.
constexpr std::chrono::seconds kEsperaFechamento{10};

std::string semControlesNasPontas(const std::string& texto) {
    auto visivel = [](char c) { return static_cast<unsigned char>(c) > 32; };
    auto inicio = std::find_if(texto.begin(), texto.end(), visivel);
    auto fim = std::find_if(texto.rbegin(), texto.rend(), visivel).base();
    return inicio < fim ? std::string(inicio, fim) : std::string();
}

// "host:path", "host/port:path", "inet://host/path" or "\\host\path"; "C:\path" is local.
bool nomeRemoto(const std::string& nome) {
    if (nome.rfind("\\\\", 0) == 0) {
        return true;
    }
    const auto doisPontos = nome.find(':');
    return doisPontos != std::string::npos && doisPontos > 1;
}

// A database parameter block.
class Dpb {
public:
    Dpb() { bytes_.push_back(isc_dpb_version1); }

    void texto(unsigned char item, const std::string& valor) {
        if (valor.size() > 255) {
            throw erroCliente("Parâmetro de conexão longo demais");
        }
        bytes_.push_back(item);
        bytes_.push_back(static_cast<unsigned char>(valor.size()));
        bytes_.insert(bytes_.end(), valor.begin(), valor.end());
    }

    void inteiro(unsigned char item, std::uint32_t valor) {
        bytes_.push_back(item);
        bytes_.push_back(4);
        for (int k = 0; k < 4; ++k) {
            bytes_.push_back(static_cast<unsigned char>(valor >> (8 * k)));
        }
    }

    unsigned tamanho() const { return static_cast<unsigned>(bytes_.size()); }
    const unsigned char* dados() const { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

Dpb dpbConexao(const std::string& nome, const ParametrosConexao& parametros) {
    Dpb dpb;
    dpb.texto(isc_dpb_user_name, parametros.usuario);
    dpb.texto(isc_dpb_password, parametros.senha);
    if (nomeRemoto(nome)) {
        dpb.inteiro(isc_dpb_connect_timeout, kTempoConexaoSegundos);
    } else {
        dpb.texto(isc_dpb_config, kConfiguracaoEmbutida);
    }
    return dpb;
}

template <class T>
void remover(std::vector<T*>& lista, T* item) {
    lista.erase(std::remove(lista.begin(), lista.end(), item), lista.end());
}

}  // namespace

// Conexao

Firebird::IAttachment& Conexao::Impl::exigirAnexo() {
    if (anexo == nullptr) {
        throw erroCliente("Banco de dados não conectado");
    }
    return *anexo;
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
    if (conexaoPerdida(erro)) {
        perdida = true;
    }
    throw erro;
}

void Conexao::Impl::encerrar() noexcept {
    if (anexo == nullptr) {
        return;
    }
    {
        // Releasing a handle may talk to the server too: the whole close is watched.
        const Enlace::Espera espera(enlace.get(), kEsperaFechamento);
        bool conversar = !perdida;
        for (Consulta::Impl* consulta : consultas) {
            conversar = consulta->liberarComando(conversar) && conversar;
            consulta->segurando = false;
        }
        for (Transacao::Impl* transacao : transacoes) {
            transacao->abertas.clear();
            conversar = transacao->descartar(conversar) && conversar;
        }
        if (conversar) {
            Status status;
            anexo->detach(status.get());
            if (!status.falhou()) {
                anexo = nullptr;
            }
        }
        if (anexo != nullptr) {
            anexo->release();
            anexo = nullptr;
        }
    }
    enlace.reset();
    perdida = false;
}

Conexao::Conexao() : impl_(std::make_unique<Impl>()) {
    impl_->padrao = std::make_unique<Transacao>(*this);
    impl_->padrao->impl().padrao = true;
}

Conexao::~Conexao() {
    fechar();
    impl_->padrao.reset();
    for (Transacao::Impl* transacao : impl_->transacoes) {
        transacao->conexao = nullptr;
    }
    for (Consulta::Impl* consulta : impl_->consultas) {
        consulta->conexao = nullptr;
    }
}

void Conexao::conectar(const std::string& nomeBanco, const ParametrosConexao& parametros,
                       std::chrono::milliseconds limite) {
    if (impl_->anexo != nullptr) {
        throw erroCliente("A conexão já está aberta");
    }
    const std::string nome = semControlesNasPontas(nomeBanco);
    Status status;
    const Dpb dpb = dpbConexao(nome, parametros);
    std::unique_ptr<Enlace> enlace;
    if (nomeRemoto(nome)) {
        enlace = std::make_unique<Enlace>(limite);
    }
    Firebird::IAttachment* anexo = nullptr;
    {
        const Enlace::Espera espera(enlace.get());
        anexo = Cliente::instancia().provedor()->attachDatabase(status.get(), nome.c_str(),
                                                                dpb.tamanho(), dpb.dados());
    }
    status.verificar();
    if (enlace) {
        enlace->anexado();
    }
    impl_->anexo = anexo;
    impl_->enlace = std::move(enlace);
    impl_->perdida = false;
}

bool Conexao::conectado() const {
    return impl_->anexo != nullptr;
}

void Conexao::fechar() noexcept {
    impl_->encerrar();
}

Transacao& Conexao::transacaoPadrao() {
    return *impl_->padrao;
}

// Transacao

Firebird::ITransaction& Transacao::Impl::garantirAtiva() {
    if (transacao != nullptr) {
        return *transacao;
    }
    if (conexao == nullptr) {
        throw erroCliente("Banco de dados não conectado");
    }
    static constexpr unsigned char kTpb[] = {isc_tpb_version3, isc_tpb_write,
                                             isc_tpb_read_committed, isc_tpb_rec_version,
                                             isc_tpb_nowait};
    Status status;
    const auto espera = vigiar(conexao);
    Firebird::ITransaction* nova =
        conexao->exigirAnexo().startTransaction(status.get(), sizeof kTpb, kTpb);
    conexao->verificar(status);
    transacao = nova;
    return *transacao;
}

void Transacao::Impl::segurar(Consulta::Impl* consulta) {
    if (!consulta->segurando) {
        abertas.push_back(consulta);
        consulta->segurando = true;
    }
}

void Transacao::Impl::soltar(Consulta::Impl* consulta) {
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
    for (Consulta::Impl* consulta : abertas) {
        consulta->fecharCursor(conexao != nullptr && !conexao->perdida);
        consulta->segurando = false;
    }
    abertas.clear();
}

void Transacao::Impl::commit() {
    if (transacao == nullptr) {
        return;
    }
    fecharAbertas();
    Status status;
    {
        const auto espera = vigiar(conexao);
        transacao->commit(status.get());
    }
    conexao->verificar(status);
    transacao = nullptr;  // a successful commit releases the handle
}

void Transacao::Impl::commitRetaining() {
    if (transacao == nullptr) {
        return;
    }
    Status status;
    {
        const auto espera = vigiar(conexao);
        transacao->commitRetaining(status.get());
    }
    conexao->verificar(status);
}

void Transacao::Impl::rollback() {
    if (transacao == nullptr) {
        return;
    }
    fecharAbertas();
    Status status;
    {
        const auto espera = vigiar(conexao);
        transacao->rollback(status.get());
    }
    conexao->verificar(status);
    transacao = nullptr;
}

bool Transacao::Impl::descartar(bool conversar) noexcept {
    if (transacao == nullptr) {
        return conversar;
    }
    const auto espera = vigiar(conexao);
    if (conversar) {
        Status status;
        transacao->commit(status.get());
        if (!status.falhou()) {
            transacao = nullptr;
            return true;
        }
    }
    transacao->release();
    transacao = nullptr;
    return false;
}

Transacao::Transacao(Conexao& conexao) : conexao_(conexao), impl_(std::make_unique<Impl>()) {
    impl_->conexao = &conexao.impl();
    impl_->conexao->transacoes.push_back(impl_.get());
}

Transacao::~Transacao() {
    try {
        impl_->commit();
    } catch (const Erro&) {
        if (impl_->transacao != nullptr) {
            const auto espera = vigiar(impl_->conexao);
            impl_->transacao->release();
            impl_->transacao = nullptr;
        }
    }
    for (Consulta::Impl* consulta : impl_->vinculadas) {
        consulta->transacao = nullptr;
    }
    if (impl_->conexao != nullptr) {
        remover(impl_->conexao->transacoes, impl_.get());
    }
}

bool Transacao::ativa() const {
    return impl_->transacao != nullptr;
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

// Creation and scripts

void criarBanco(const std::string& nomeBanco, const ParametrosConexao& parametros) {
    const std::string nome = semControlesNasPontas(nomeBanco);
    Status status;
    Dpb dpb = dpbConexao(nome, parametros);
    dpb.inteiro(isc_dpb_page_size, kTamanhoPagina);
    dpb.inteiro(isc_dpb_sql_dialect, SQL_DIALECT_V6);
    Firebird::IAttachment* anexo = Cliente::instancia().provedor()->createDatabase(
        status.get(), nome.c_str(), dpb.tamanho(), dpb.dados());
    status.verificar();
    anexo->detach(status.get());
    if (status.falhou()) {
        anexo->release();
        throw status.erro();
    }
}

namespace {

std::string semBrancosNasPontas(const std::string& texto) {
    return semControlesNasPontas(texto);
}

bool ehCommit(const std::string& comando) {
    std::string minusculo = comando;
    for (char& c : minusculo) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return minusculo == "commit";
}

void executarComando(Conexao& conexao, const std::string& texto) {
    const std::string comando = semBrancosNasPontas(texto);
    if (comando.empty()) {
        return;
    }
    if (ehCommit(comando)) {
        conexao.transacaoPadrao().commit();
        return;
    }
    Consulta consulta(conexao);
    consulta.sql(comando);
    consulta.executar();
}

}  // namespace

void executarScript(Conexao& conexao, const std::string& script) {
    std::istringstream entrada(script);
    std::string linha;
    std::string comando;
    while (std::getline(entrada, linha)) {
        const std::string limpa = semBrancosNasPontas(linha);
        if (limpa.rfind("--", 0) == 0) {
            continue;
        }
        if (!limpa.empty() && limpa.back() == ';') {
            comando += linha.substr(0, linha.rfind(';'));
            executarComando(conexao, comando);
            comando.clear();
        } else {
            comando += linha + "\n";
        }
    }
    executarComando(conexao, comando);
}

}  // namespace melkora::fb
