#include <algorithm>
#include <cstring>

#include "platform/firebird/Banco.h"
#include "platform/firebird/BancoImpl.h"

namespace melkora::fb {

namespace {

constexpr unsigned kMaiorTextoParametro = 32765;

bool mesmoNome(const std::string& a, const std::string& b) {
    auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return maiuscula(x) == maiuscula(y);
           });
}

template <class T>
void remover(std::vector<T*>& lista, T* item) {
    lista.erase(std::remove(lista.begin(), lista.end(), item), lista.end());
}

template <class T>
void escrever(std::vector<unsigned char>& buffer, unsigned offset, T valor) {
    std::memcpy(buffer.data() + offset, &valor, sizeof valor);
}

// The input message of one execution. Integer and text values go to the server as BIGINT and
// VARCHAR; the server converts them to each parameter's own type.
class Entrada {
public:
    Entrada(Conexao::Impl& conexao, Status& status, Firebird::IMessageMetadata& modelo,
            const std::vector<ValorParametro>& valores) {
        const unsigned quantidade = modelo.getCount(status.get());
        conexao.verificar(status);
        if (valores.size() > quantidade) {
            throw erroCliente("A consulta não tem o parâmetro " + std::to_string(quantidade));
        }
        if (quantidade == 0) {
            return;
        }
        Firebird::IMetadataBuilder* construtor = modelo.getBuilder(status.get());
        conexao.verificar(status);
        try {
            for (unsigned i = 0; i < valores.size(); ++i) {
                definirTipo(conexao, status, *construtor, i, valores[i]);
            }
            meta_ = construtor->getMetadata(status.get());
            conexao.verificar(status);
        } catch (...) {
            construtor->release();
            throw;
        }
        construtor->release();
        preencher(conexao, status, valores, quantidade);
    }

    ~Entrada() {
        if (meta_ != nullptr) {
            meta_->release();
        }
    }
    Entrada(const Entrada&) = delete;
    Entrada& operator=(const Entrada&) = delete;

    Firebird::IMessageMetadata* meta() const { return meta_; }
    unsigned char* dados() { return buffer_.empty() ? nullptr : buffer_.data(); }

private:
    static void definirTipo(Conexao::Impl& conexao, Status& status,
                            Firebird::IMetadataBuilder& construtor, unsigned i,
                            const ValorParametro& valor) {
        if (const auto* inteiro = std::get_if<std::int64_t>(&valor)) {
            construtor.setType(status.get(), i, SQL_INT64);
            construtor.setSubType(status.get(), i, 0);
            construtor.setLength(status.get(), i, sizeof *inteiro);
            construtor.setScale(status.get(), i, 0);
        } else if (const auto* texto = std::get_if<std::string>(&valor)) {
            if (texto->size() > kMaiorTextoParametro) {
                throw erroCliente("Texto longo demais para o parâmetro " + std::to_string(i));
            }
            construtor.setType(status.get(), i, SQL_VARYING);
            construtor.setSubType(status.get(), i, 0);
            construtor.setLength(status.get(), i,
                                 std::max<unsigned>(1, static_cast<unsigned>(texto->size())));
            construtor.setCharSet(status.get(), i, 0);  // NONE: the bytes as they are
            construtor.setScale(status.get(), i, 0);
        }
        conexao.verificar(status);
    }

    void preencher(Conexao::Impl& conexao, Status& status,
                   const std::vector<ValorParametro>& valores, unsigned quantidade) {
        buffer_.assign(meta_->getMessageLength(status.get()), 0);
        conexao.verificar(status);
        for (unsigned i = 0; i < quantidade; ++i) {
            const unsigned offset = meta_->getOffset(status.get(), i);
            const unsigned offsetNulo = meta_->getNullOffset(status.get(), i);
            conexao.verificar(status);
            const ValorParametro nulo;
            const ValorParametro& valor = i < valores.size() ? valores[i] : nulo;
            if (const auto* inteiro = std::get_if<std::int64_t>(&valor)) {
                escrever(buffer_, offset, *inteiro);
            } else if (const auto* texto = std::get_if<std::string>(&valor)) {
                escrever(buffer_, offset, static_cast<std::uint16_t>(texto->size()));
                std::memcpy(buffer_.data() + offset + 2, texto->data(), texto->size());
            } else {
                escrever(buffer_, offsetNulo, std::int16_t{-1});
            }
        }
    }

    Firebird::IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buffer_;
};

}  // namespace

// Consulta::Impl

Status& Consulta::Impl::status() {
    if (estado) {
        estado->limpar();
    } else {
        estado.emplace();
    }
    return *estado;
}

void Consulta::Impl::exigirConexao() const {
    if (conexao == nullptr) {
        throw erroCliente("Banco de dados não conectado");
    }
    if (transacao == nullptr) {
        throw erroCliente("A transação da consulta foi liberada");
    }
    conexao->exigirAnexo();
}

void Consulta::Impl::prepararComando() {
    Firebird::IAttachment& anexo = conexao->exigirAnexo();
    Firebird::ITransaction& ativa = transacao->garantirAtiva();
    Status& status = this->status();
    {
        const auto espera = vigiar(conexao);
        comando = anexo.prepare(status.get(), &ativa, 0, sql.c_str(), SQL_DIALECT_V6,
                                Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    }
    conexao->verificar(status);
    try {
        comCursor = (comando->getFlags(status.get()) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
        metaEntrada = comando->getInputMetadata(status.get());
        conexao->verificar(status);
        metaSaida = comando->getOutputMetadata(status.get());
        conexao->verificar(status);
        const unsigned quantidade = metaSaida->getCount(status.get());
        conexao->verificar(status);
        for (unsigned i = 0; i < quantidade; ++i) {
            Campo campo;
            campo.nome = metaSaida->getAlias(status.get(), i);
            campo.tipo = metaSaida->getType(status.get(), i) & ~1u;
            campo.subtipo = metaSaida->getSubType(status.get(), i);
            campo.comprimento = metaSaida->getLength(status.get(), i);
            campo.escala = metaSaida->getScale(status.get(), i);
            campo.charset = metaSaida->getCharSet(status.get(), i);
            campo.offset = metaSaida->getOffset(status.get(), i);
            campo.offsetNulo = metaSaida->getNullOffset(status.get(), i);
            conexao->verificar(status);
            campos.push_back(std::move(campo));
        }
        linha.assign(metaSaida->getMessageLength(status.get()), 0);
        conexao->verificar(status);
        blobs.assign(campos.size(), std::string());
    } catch (...) {
        liberarComando(!conexao->perdida);
        throw;
    }
}

namespace {

std::string lerBlob(Conexao::Impl& conexao, Status& status, Firebird::ITransaction& transacao,
                    ISC_QUAD id) {
    Firebird::IBlob* blob = nullptr;
    {
        const auto espera = vigiar(&conexao);
        blob = conexao.exigirAnexo().openBlob(status.get(), &transacao, &id, 0, nullptr);
    }
    conexao.verificar(status);
    std::string conteudo;
    char pedaco[16384];
    for (;;) {
        unsigned lidos = 0;
        int resultado = 0;
        {
            const auto espera = vigiar(&conexao);
            resultado = blob->getSegment(status.get(), sizeof pedaco, pedaco, &lidos);
        }
        if (resultado == Firebird::IStatus::RESULT_OK ||
            resultado == Firebird::IStatus::RESULT_SEGMENT) {
            conteudo.append(pedaco, lidos);
        } else if (resultado == Firebird::IStatus::RESULT_NO_DATA) {
            break;
        } else {
            const auto espera = vigiar(&conexao);
            blob->release();
            conexao.verificar(status);
        }
    }
    const auto espera = vigiar(&conexao);
    blob->close(status.get());
    if (status.falhou()) {
        blob->release();
        conexao.verificar(status);
    }
    return conteudo;
}

}  // namespace

void Consulta::Impl::buscar() {
    Status& status = this->status();
    int resultado = 0;
    {
        const auto espera = vigiar(conexao);
        resultado = cursor->fetchNext(status.get(), linha.data());
    }
    conexao->verificar(status);
    if (resultado != Firebird::IStatus::RESULT_OK) {
        fim = true;
        return;
    }
    fim = false;
    temLinha = true;
    lerBlobs();
}

void Consulta::Impl::lerBlobs() {
    for (std::size_t i = 0; i < campos.size(); ++i) {
        Valor valor{campos[i], linha.data()};
        if (campos[i].tipo == SQL_BLOB && !valor.nulo()) {
            ISC_QUAD id;
            std::memcpy(&id, linha.data() + campos[i].offset, sizeof id);
            blobs[i] = lerBlob(*conexao, status(), transacao->garantirAtiva(), id);
        } else {
            blobs[i].clear();
        }
    }
}

void Consulta::Impl::abrir() {
    exigirConexao();
    fecharCursorAberto();
    Firebird::ITransaction& ativa = transacao->garantirAtiva();
    transacao->segurar(this);
    if (comando == nullptr) {
        prepararComando();
    }
    Status& status = this->status();
    Entrada entrada(*conexao, status, *metaEntrada, parametros);
    temLinha = false;
    fim = true;
    if (!comCursor) {
        throw erroCliente("O comando não retorna registros");
    }
    {
        const auto espera = vigiar(conexao);
        cursor = comando->openCursor(status.get(), &ativa, entrada.meta(), entrada.dados(),
                                     metaSaida, 0);
    }
    conexao->verificar(status);
    buscar();
}

void Consulta::Impl::executar() {
    exigirConexao();
    fecharCursorAberto();
    Firebird::ITransaction& ativa = transacao->garantirAtiva();
    transacao->segurar(this);
    if (comando == nullptr) {
        prepararComando();
    }
    Status& status = this->status();
    Entrada entrada(*conexao, status, *metaEntrada, parametros);
    temLinha = false;
    fim = true;
    if (comCursor) {
        // Only the first row is kept.
        {
            const auto espera = vigiar(conexao);
            cursor = comando->openCursor(status.get(), &ativa, entrada.meta(), entrada.dados(),
                                         metaSaida, 0);
        }
        conexao->verificar(status);
        buscar();
        const bool achou = temLinha;
        fecharCursorAberto();
        temLinha = achou;
        fim = !achou;
        return;
    }
    {
        const auto espera = vigiar(conexao);
        comando->execute(status.get(), &ativa, entrada.meta(), entrada.dados(), metaSaida,
                         linha.empty() ? nullptr : linha.data());
    }
    conexao->verificar(status);
    if (!campos.empty()) {
        temLinha = true;  // EXECUTE PROCEDURE and RETURNING give one row
        fim = false;
        lerBlobs();
    }
}

void Consulta::Impl::fecharCursorAberto() {
    temLinha = false;
    fim = true;
    if (cursor == nullptr) {
        return;
    }
    Status& status = this->status();
    {
        const auto espera = vigiar(conexao);
        cursor->close(status.get());
        if (status.falhou()) {
            cursor->release();
        }
    }
    cursor = nullptr;
    conexao->verificar(status);
}

void Consulta::Impl::fechar() {
    try {
        fecharCursorAberto();
    } catch (const Erro&) {
        if (transacao != nullptr) {
            transacao->soltar(this);
        }
        throw;
    }
    if (transacao != nullptr) {
        transacao->soltar(this);
    }
}

bool Consulta::Impl::fecharCursor(bool conversar) noexcept {
    fim = true;
    if (cursor == nullptr) {
        return conversar;
    }
    const auto espera = vigiar(conexao);
    if (conversar) {
        Status& status = this->status();
        cursor->close(status.get());
        if (!status.falhou()) {
            cursor = nullptr;
            return true;
        }
    }
    cursor->release();
    cursor = nullptr;
    return false;
}

bool Consulta::Impl::liberarComando(bool conversar) noexcept {
    conversar = fecharCursor(conversar);
    temLinha = false;
    campos.clear();
    linha.clear();
    blobs.clear();
    for (Firebird::IMessageMetadata** meta : {&metaEntrada, &metaSaida}) {
        if (*meta != nullptr) {
            (*meta)->release();
            *meta = nullptr;
        }
    }
    if (comando == nullptr) {
        return conversar;
    }
    const auto espera = vigiar(conexao);
    if (conversar) {
        Status& status = this->status();
        comando->free(status.get());
        if (!status.falhou()) {
            comando = nullptr;
            return true;
        }
    }
    comando->release();
    comando = nullptr;
    return false;
}

std::size_t Consulta::Impl::indiceCampo(const std::string& nome) const {
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (mesmoNome(campos[i].nome, nome)) {
            return i;
        }
    }
    throw erroCliente("Campo '" + nome + "' não encontrado");
}

Valor Consulta::Impl::valor(const std::string& nome) const {
    const std::size_t i = indiceCampo(nome);
    return Valor{campos[i], temLinha ? linha.data() : nullptr, &blobs[i]};
}

// Consulta

Consulta::Consulta(Conexao& conexao) : Consulta(conexao, conexao.transacaoPadrao()) {}

Consulta::Consulta(Conexao& conexao, Transacao& transacao)
    : conexao_(conexao), transacao_(transacao), impl_(std::make_unique<Impl>()) {
    if (&transacao.conexao() != &conexao) {
        throw erroCliente("A transação pertence a outra conexão");
    }
    impl_->conexao = &conexao.impl();
    impl_->transacao = &transacao.impl();
    impl_->conexao->consultas.push_back(impl_.get());
    impl_->transacao->vinculadas.push_back(impl_.get());
}

Consulta::~Consulta() {
    try {
        impl_->fechar();
    } catch (const Erro&) {
        // A destructor cannot report it; the connection notes a lost link by itself.
    }
    const bool conversar = impl_->conexao != nullptr && !impl_->conexao->perdida;
    impl_->liberarComando(conversar);
    if (impl_->transacao != nullptr) {
        remover(impl_->transacao->abertas, impl_.get());
        remover(impl_->transacao->vinculadas, impl_.get());
    }
    if (impl_->conexao != nullptr) {
        remover(impl_->conexao->consultas, impl_.get());
    }
}

void Consulta::sql(const std::string& texto) {
    impl_->fechar();
    impl_->liberarComando(impl_->conexao != nullptr && !impl_->conexao->perdida);
    impl_->sql = texto;
    impl_->parametros.clear();
}

const std::string& Consulta::sql() const {
    return impl_->sql;
}

void Consulta::parametro(std::size_t indice, std::int64_t valor) {
    if (impl_->parametros.size() <= indice) {
        impl_->parametros.resize(indice + 1);
    }
    impl_->parametros[indice] = valor;
}

void Consulta::parametro(std::size_t indice, const std::string& valor) {
    if (impl_->parametros.size() <= indice) {
        impl_->parametros.resize(indice + 1);
    }
    impl_->parametros[indice] = valor;
}

void Consulta::parametroNulo(std::size_t indice) {
    if (impl_->parametros.size() <= indice) {
        impl_->parametros.resize(indice + 1);
    }
    impl_->parametros[indice] = std::monostate{};
}

void Consulta::preparar() {
    impl_->exigirConexao();
    if (impl_->comando != nullptr) {
        return;
    }
    const bool segurava = impl_->segurando;
    impl_->transacao->garantirAtiva();
    impl_->transacao->segurar(impl_.get());
    try {
        impl_->prepararComando();
    } catch (const Erro&) {
        if (!segurava) {
            try {
                impl_->transacao->soltar(impl_.get());
            } catch (const Erro&) {
                // the preparation's own error is the one to report
            }
        }
        throw;
    }
    if (!segurava) {
        impl_->transacao->soltar(impl_.get());
    }
}

std::string Consulta::plano() {
    preparar();
    Status& status = impl_->status();
    const char* texto = nullptr;
    {
        const auto espera = vigiar(impl_->conexao);
        texto = impl_->comando->getPlan(status.get(), false);
    }
    impl_->conexao->verificar(status);
    std::string resultado = texto != nullptr ? texto : "";
    // The server puts a line break before each plan.
    const auto inicio = resultado.find_first_not_of("\r\n");
    return inicio == std::string::npos ? "" : resultado.substr(inicio);
}

void Consulta::abrir() {
    impl_->abrir();
}

bool Consulta::fimDados() const {
    return impl_->fim;
}

void Consulta::proximo() {
    if (impl_->cursor == nullptr) {
        throw erroCliente("A consulta não está aberta");
    }
    if (!impl_->fim) {
        impl_->buscar();
    }
}

void Consulta::fechar() {
    impl_->fechar();
}

void Consulta::executar() {
    impl_->executar();
}

bool Consulta::nulo(const std::string& campo) const {
    return impl_->valor(campo).nulo();
}

std::string Consulta::texto(const std::string& campo) const {
    return impl_->valor(campo).texto();
}

std::int64_t Consulta::inteiro(const std::string& campo) const {
    return impl_->valor(campo).inteiro();
}

Moeda Consulta::moeda(const std::string& campo) const {
    return impl_->valor(campo).moeda();
}

std::int64_t Consulta::linhasAfetadas() const {
    if (impl_->comando == nullptr || impl_->conexao == nullptr) {
        return 0;
    }
    Status& status = impl_->status();
    const auto espera = vigiar(impl_->conexao);
    const auto linhas = impl_->comando->getAffectedRecords(status.get());
    impl_->conexao->verificar(status);
    return static_cast<std::int64_t>(linhas);
}

}  // namespace melkora::fb
