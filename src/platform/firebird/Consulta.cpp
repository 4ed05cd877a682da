/*
 * Runs SQL statements through the Firebird client: prepares them, sends parameters, fetches rows
 * and reads blob contents into memory. Consulta is a thin front over its Impl, which holds the
 * statement handle, the row buffer and the cursor, end and row flags. Opening or executing
 * prepares the statement on first use, packs the parameters into an Entrada and leaves the current
 * row in `linha`, where the value getters look it up by column name. The statement stays prepared
 * between executions until the SQL text changes or the query is destroyed. Connection and
 * transaction keep raw pointers to each Impl, so the destructor must take them out.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/firebird/Banco.h"
#include "platform/firebird/BancoImpl.h"

namespace melkora::fb {

namespace {

// With the two length bytes in front, the largest text takes 32767 bytes, the most a signed short
// can count.
constexpr unsigned kMaiorTextoParametro = 32765;

// Folds ASCII letters only ('a' 97 becomes 'A' 65), so accented bytes must match exactly. The
// sizes are compared first because std::equal reads as many characters of `b` as `a` has.
bool mesmoNome(const std::string& a, const std::string& b) {
    auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return maiuscula(x) == maiuscula(y);
           });
}

// Removes every occurrence and does nothing when the item is absent. T is deduced from the list
// alone; the item only has to convert to its pointer type.
template <class T>
void remover(std::vector<T*>& lista, std::type_identity_t<T>* item) {
    lista.erase(std::remove(lista.begin(), lista.end(), item), lista.end());
}

// Bytes of a variable's value: a VARCHAR has its length in front.
unsigned tamanhoDado(const XSQLVAR& var) {
    // sqllen is a signed short: without the cast a length above 32767 would come out negative.
    const unsigned tamanho = static_cast<unsigned short>(var.sqllen);
    // The low bit of sqltype only says that the value may be NULL, so it is masked off before the
    // type is compared.
    return (var.sqltype & ~1) == SQL_VARYING ? tamanho + 2 : tamanho;
}

// Rounds up to the next multiple of 8: 0 stays 0, 5 becomes 8, 13 becomes 16.
unsigned alinhar(unsigned n) {
    return (n + 7u) & ~7u;
}

// A little-endian integer of an info buffer, as isc_vax_integer reads it.
std::int64_t inteiroInfo(const ISC_SCHAR* p, unsigned tamanho) {
    std::uint64_t valor = 0;
    for (unsigned k = 0; k < tamanho && k < 8; ++k) {
        valor |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
    }
    // The bytes FE FF give 0xFFFE; the top bit of the last byte is set, so the upper bits are
    // filled and the result is -2. Eight bytes are left out: they need no extension, and a shift
    // by 64 is undefined.
    if (tamanho > 0 && tamanho < 8 && (static_cast<unsigned char>(p[tamanho - 1]) & 0x80) != 0) {
        valor |= ~std::uint64_t{0} << (8 * tamanho);  // sign extension
    }
    return static_cast<std::int64_t>(valor);
}

// The items of an info answer: item, two-byte length, value; isc_info_end ends it.
template <class F>
void percorrerInfo(const ISC_SCHAR* p, const ISC_SCHAR* fim, F&& cadaItem) {
    while (p < fim && *p != isc_info_end && *p != isc_info_truncated) {
        if (fim - p < 3) {
            return;
        }
        // The mask undoes the sign extension of inteiroInfo: the length bytes 00 80 would read as
        // -32768 but mean 32768.
        const auto tamanho = static_cast<unsigned>(inteiroInfo(p + 1, 2) & 0xFFFF);
        // An item whose declared length runs past the end is dropped with all that follows, so the
        // callback never gets a value outside the buffer.
        if (fim - (p + 3) < static_cast<std::ptrdiff_t>(tamanho)) {
            return;
        }
        cadaItem(static_cast<unsigned char>(*p), p + 3, tamanho);
        p += 3 + tamanho;
    }
}

// The input of one execution. Integer and text values go to the server as BIGINT and VARCHAR;
// the server converts them to each parameter's own type.
class Entrada {
public:
    // Works in two passes: the first gives each parameter its type, length and offset, the second
    // fills the buffer, whose size is known only then. Missing values go as NULL, while surplus
    // ones are refused: three values for two parameters report parameter 2, counted from zero.
    Entrada(short quantidade, const std::vector<ValorParametro>& valores) : sqlda_(quantidade) {
        if (valores.size() > static_cast<std::size_t>(quantidade)) {
            throw erroCliente("A consulta não tem o parâmetro " + std::to_string(quantidade));
        }
        if (quantidade == 0) {
            return;
        }
        XSQLDA* da = sqlda_.get();
        da->sqld = quantidade;
        std::vector<unsigned> offsets(quantidade);
        unsigned total = 0;
        const ValorParametro nulo;
        for (short i = 0; i < quantidade; ++i) {
            const ValorParametro& valor =
                static_cast<std::size_t>(i) < valores.size() ? valores[i] : nulo;
            XSQLVAR& var = da->sqlvar[i];
            var.sqlscale = 0;
            var.sqlsubtype = 0;  // text in NONE: the bytes as they are
            if (std::holds_alternative<std::int64_t>(valor)) {
                var.sqltype = SQL_INT64 | 1;
                var.sqllen = sizeof(std::int64_t);
            } else {
                const auto* texto = std::get_if<std::string>(&valor);
                if (texto != nullptr && texto->size() > kMaiorTextoParametro) {
                    throw erroCliente("Texto longo demais para o parâmetro " + std::to_string(i));
                }
                var.sqltype = SQL_VARYING | 1;
                // A NULL or empty text is still declared one byte long; its real length is in the
                // two-byte prefix or replaced by the null flag.
                var.sqllen = static_cast<ISC_SHORT>(
                    std::max<std::size_t>(1, texto != nullptr ? texto->size() : 0));
            }
            offsets[i] = total;
            // For the text "abc" at offset 0 the value takes 2 + 3 = 5 bytes, its flag sits at 8
            // and the next value starts at 16. The second pass repeats this sum to find the flag,
            // so both must change together.
            total = alinhar(total + tamanhoDado(var)) + 8;  // the null flag after the value
        }
        // The 64-bit elements give the buffer its 8-byte alignment. The zero fill also sets each
        // null flag to "not null", so only NULL values need to write theirs.
        buffer_.assign(total / 8 + 1, 0);
        auto* base = reinterpret_cast<unsigned char*>(buffer_.data());
        for (short i = 0; i < quantidade; ++i) {
            const ValorParametro& valor =
                static_cast<std::size_t>(i) < valores.size() ? valores[i] : nulo;
            XSQLVAR& var = da->sqlvar[i];
            unsigned char* dado = base + offsets[i];
            var.sqldata = reinterpret_cast<ISC_SCHAR*>(dado);
            var.sqlind =
                reinterpret_cast<ISC_SHORT*>(base + alinhar(offsets[i] + tamanhoDado(var)));
            if (const auto* inteiro = std::get_if<std::int64_t>(&valor)) {
                std::memcpy(dado, inteiro, sizeof *inteiro);
            } else if (const auto* texto = std::get_if<std::string>(&valor)) {
                const auto tamanho = static_cast<std::uint16_t>(texto->size());
                std::memcpy(dado, &tamanho, sizeof tamanho);
                std::memcpy(dado + 2, texto->data(), texto->size());
            } else {
                *var.sqlind = -1;
            }
        }
    }

    // A statement without parameters gets nullptr in place of an empty descriptor.
    const XSQLDA* sqlda() const { return sqlda_.quantidade() == 0 ? nullptr : sqlda_.get(); }

private:
    Sqlda sqlda_;
    // The descriptor points into this buffer, so it must not grow after the constructor, and the
    // Entrada must outlive the call that executes with it.
    std::vector<std::uint64_t> buffer_;
};

}  // namespace

// Consulta::Impl

Status& Consulta::Impl::status() {
    // One Status serves the whole query: each call clears it, so an error still needed must be
    // taken out before status() is called again. It is made on first use because `cliente` is set
    // only after the Impl exists.
    if (estado) {
        estado->limpar();
    } else {
        estado.emplace(*cliente);
    }
    return *estado;
}

// Both pointers can be null, so this check comes before abrir, executar and preparar use them.
void Consulta::Impl::exigirConexao() const {
    if (conexao == nullptr) {
        throw erroCliente("Banco de dados não conectado");
    }
    if (transacao == nullptr) {
        throw erroCliente("A transação da consulta foi liberada");
    }
    conexao->exigirAnexo();
}

// Expects a connection, a transaction and no statement handle yet. A failure after the handle is
// allocated frees it and clears the half-built column list, so `comando` is 0 again and a later
// call prepares from the start.
void Consulta::Impl::prepararComando() {
    isc_db_handle* anexo = conexao->exigirAnexo();
    isc_tr_handle* ativa = transacao->garantirAtiva();
    Status& status = this->status();
    Cliente& cliente = status.cliente();
    conexao->chamar(status, cliente.dsqlAllocateStatement, anexo, &comando);
    try {
        saida.reservar(16);
        conexao->chamar(status, cliente.dsqlPrepare, ativa, &comando, 0, sql.c_str(),
                        SQL_DIALECT_V6, saida.get());
        // Room for 16 columns is the first guess. A statement with 20 reports 20 but cannot
        // describe them all, so the descriptor grows and is filled by a second describe.
        if (saida.quantidade() > saida.vagas()) {
            saida.reservar(saida.quantidade());
            conexao->chamar(status, cliente.dsqlDescribe, &comando, SQL_DIALECT_V6, saida.get());
        }
        Sqlda entrada;
        conexao->chamar(status, cliente.dsqlDescribeBind, &comando, SQL_DIALECT_V6, entrada.get());
        // Only the count is kept: Entrada chooses each parameter's type from the value it is
        // given.
        quantidadeEntrada = entrada.quantidade();

        static constexpr ISC_SCHAR kTipo[] = {isc_info_sql_stmt_type};
        ISC_SCHAR resposta[16] = {};
        conexao->chamar(status, cliente.dsqlSqlInfo, &comando, sizeof kTipo, kTipo, sizeof resposta,
                        resposta);
        std::int64_t tipo = 0;
        percorrerInfo(resposta, resposta + sizeof resposta,
                      [&](unsigned item, const ISC_SCHAR* valor, unsigned tamanho) {
                          if (item == isc_info_sql_stmt_type) {
                              tipo = inteiroInfo(valor, tamanho);
                          }
                      });
        comCursor = tipo == isc_info_sql_stmt_select || tipo == isc_info_sql_stmt_select_for_upd;

        // The row: each value at an 8-byte boundary, its null flag after it.
        const short quantidade = saida.quantidade();
        // An INTEGER of 4 bytes at offset 0 has its null flag at 8, and the next column starts at
        // 16.
        unsigned total = 0;
        for (short i = 0; i < quantidade; ++i) {
            const XSQLVAR& var = saida.var(i);
            Campo campo;
            // The alias is taken by its length, not up to a terminator, and the clamp keeps that
            // length within the array.
            campo.nome.assign(var.aliasname,
                              std::clamp<int>(var.aliasname_length, 0, sizeof var.aliasname));
            campo.tipo = static_cast<unsigned>(var.sqltype & ~1);
            campo.subtipo = var.sqlsubtype;
            campo.comprimento = static_cast<unsigned short>(var.sqllen);
            campo.escala = var.sqlscale;
            // For text columns the low byte of the subtype is the character set; the byte above it
            // is the collation.
            campo.charset = campo.tipo == SQL_TEXT || campo.tipo == SQL_VARYING
                                ? static_cast<unsigned>(var.sqlsubtype & 0xFF)
                                : 0;
            campo.offset = total;
            campo.offsetNulo = alinhar(total + tamanhoDado(var));
            total = campo.offsetNulo + 8;
            campos.push_back(std::move(campo));
        }
        // The buffer gets its final size before the loop below stores pointers into it; resizing
        // it later would leave them dangling.
        linha.assign(total, 0);
        for (short i = 0; i < quantidade; ++i) {
            XSQLVAR& var = saida.var(i);
            var.sqltype = static_cast<ISC_SHORT>(var.sqltype | 1);  // every column may be NULL
            var.sqldata = reinterpret_cast<ISC_SCHAR*>(linha.data() + campos[i].offset);
            var.sqlind = reinterpret_cast<ISC_SHORT*>(linha.data() + campos[i].offsetNulo);
        }
        blobs.assign(campos.size(), std::string());
    } catch (...) {
        liberarComando(!conexao->perdida);
        throw;
    }
}

namespace {

// Reads the blob in pieces of up to 16384 bytes. A segment of 20000 bytes arrives as 16384 with
// isc_segment and then 3616 with code 0; both are appended, so segment borders do not show in the
// result.
std::string lerBlob(Conexao::Impl& conexao, Status& status, isc_tr_handle* transacao, ISC_QUAD id) {
    Cliente& cliente = status.cliente();
    isc_blob_handle blob = 0;
    conexao.chamar(status, cliente.openBlob2, conexao.exigirAnexo(), transacao, &blob, &id, 0,
                   nullptr);
    std::string conteudo;
    char pedaco[16384];
    for (;;) {
        unsigned short lidos = 0;
        // The end of a segment or of the blob comes as an error code.
        conexao.tentar(status, cliente.getSegment, &blob, &lidos, sizeof pedaco, pedaco);
        const ISC_STATUS codigo = status.get()[1];
        if (codigo == 0 || codigo == isc_segment) {
            conteudo.append(pedaco, lidos);
            status.limpar();
        } else if (codigo == isc_segstr_eof) {
            status.limpar();
            break;
        } else {
            // The error is copied first and the blob is closed under a second status, so that
            // closing cannot overwrite the codes that `verificar` still has to see.
            Erro erro = status.erro();
            Status fechamento(cliente);
            conexao.tentar(fechamento, cliente.closeBlob, &blob);
            conexao.verificar(status);
            throw erro;
        }
    }
    conexao.chamar(status, cliente.closeBlob, &blob);
    return conteudo;
}

}  // namespace

// Each fetch overwrites the row buffer in place. At the end only `fim` changes, so for an empty
// result `temLinha` keeps the false set before the execution; executar relies on that to tell
// whether a row was found.
void Consulta::Impl::buscar() {
    Status& status = this->status();
    // 100: no more rows, no error.
    if (conexao->chamar(status, status.cliente().dsqlFetch, &comando, SQL_DIALECT_V6,
                        saida.get()) == 100) {
        fim = true;
        return;
    }
    fim = false;
    temLinha = true;
    lerBlobs();
}

// A blob column of the row holds only an id. The contents are read at once, so they remain
// available after executar has closed its cursor, and a NULL clears what the previous row left.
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
    isc_tr_handle* ativa = transacao->garantirAtiva();
    transacao->segurar(this);
    if (comando == 0) {
        prepararComando();
    }
    // Built after the preparation, which is what sets `quantidadeEntrada`.
    const Entrada entrada(quantidadeEntrada, parametros);
    temLinha = false;
    fim = true;
    // The statement type is checked before the execution, so an UPDATE passed to abrir is refused
    // without changing data.
    if (!comCursor) {
        throw erroCliente("O comando não retorna registros");
    }
    Status& status = this->status();
    conexao->chamar(status, status.cliente().dsqlExecute, ativa, &comando, SQL_DIALECT_V6,
                    entrada.sqlda());
    // Set before the first fetch: if that fails, the next close still knows that there is a cursor
    // to close on the server.
    cursor = true;
    buscar();
}

void Consulta::Impl::executar() {
    exigirConexao();
    fecharCursorAberto();
    isc_tr_handle* ativa = transacao->garantirAtiva();
    transacao->segurar(this);
    if (comando == 0) {
        prepararComando();
    }
    const Entrada entrada(quantidadeEntrada, parametros);
    temLinha = false;
    fim = true;
    Status& status = this->status();
    if (comCursor) {
        // Only the first row is kept.
        conexao->chamar(status, status.cliente().dsqlExecute, ativa, &comando, SQL_DIALECT_V6,
                        entrada.sqlda());
        cursor = true;
        buscar();
        // fecharCursorAberto resets both flags, so whether a row came is saved and restored. The
        // row itself is still in `linha` and `blobs`.
        const bool achou = temLinha;
        fecharCursorAberto();
        temLinha = achou;
        fim = !achou;
        return;
    }
    conexao->chamar(status, status.cliente().dsqlExecute2, ativa, &comando, SQL_DIALECT_V6,
                    entrada.sqlda(), campos.empty() ? nullptr : saida.get());
    if (!campos.empty()) {
        temLinha = true;  // EXECUTE PROCEDURE and RETURNING give one row
        fim = false;
        lerBlobs();
    }
}

// Closes the cursor but keeps the statement prepared, so the next execution reuses it. The flag
// drops before the call, so a close that fails is not tried again.
void Consulta::Impl::fecharCursorAberto() {
    temLinha = false;
    fim = true;
    if (!cursor) {
        return;
    }
    cursor = false;
    Status& status = this->status();
    conexao->chamar(status, status.cliente().dsqlFreeStatement, &comando, DSQL_close);
}

// The transaction is let go even when closing the cursor fails, and the error still reaches the
// caller.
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

// Closes without throwing, for clean-up paths. `conversar` says whether the server may be called,
// and the result says whether it still may: after a failed close, liberarComando skips the drop
// and only forgets its local state.
bool Consulta::Impl::fecharCursor(bool conversar) noexcept {
    fim = true;
    if (!cursor) {
        return conversar;
    }
    cursor = false;
    if (!conversar) {
        return false;
    }
    Status& status = this->status();
    return conexao->tentar(status, status.cliente().dsqlFreeStatement, &comando, DSQL_close);
}

// Forgets the prepared statement and all that was derived from it, but keeps the SQL text and the
// parameters, so the query can be prepared again.
bool Consulta::Impl::liberarComando(bool conversar) noexcept {
    conversar = fecharCursor(conversar);
    temLinha = false;
    campos.clear();
    linha.clear();
    blobs.clear();
    quantidadeEntrada = 0;
    comCursor = false;
    if (comando == 0) {
        return conversar;
    }
    // Without the server the handle stays with the attachment, which frees it when it goes.
    if (conversar) {
        Status& status = this->status();
        conversar =
            conexao->tentar(status, status.cliente().dsqlFreeStatement, &comando, DSQL_drop);
    }
    comando = 0;
    return conversar;
}

// With duplicate column names the first one wins. Before the preparation there are no columns, so
// any name throws.
std::size_t Consulta::Impl::indiceCampo(const std::string& nome) const {
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (mesmoNome(campos[i].nome, nome)) {
            return i;
        }
    }
    throw erroCliente("Campo '" + nome + "' não encontrado");
}

// Without a current row the data pointer is null. The blob is passed by address, so the Valor must
// be used before the next fetch or release.
Valor Consulta::Impl::valor(const std::string& nome) const {
    const std::size_t i = indiceCampo(nome);
    return Valor{campos[i], temLinha ? linha.data() : nullptr, &blobs[i]};
}

// Consulta

Consulta::Consulta(Conexao& conexao) : Consulta(conexao, conexao.transacaoPadrao()) {}

Consulta::Consulta(Conexao& conexao, Transacao& transacao)
    : conexao_(conexao), transacao_(transacao), impl_(std::make_unique<Impl>()) {
    // Checked before the query enters either list, so a refused query leaves no pointer behind.
    if (&transacao.conexao() != &conexao) {
        throw erroCliente("A transação pertence a outra conexão");
    }
    impl_->cliente = conexao.impl().cliente;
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
    // Read after fechar, because that call may be the one that finds the connection lost; the
    // statement is then released without calling the server.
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

// The old statement and its parameters go with the old text; the new one is prepared on first use.
void Consulta::sql(const std::string& texto) {
    impl_->fechar();
    impl_->liberarComando(impl_->conexao != nullptr && !impl_->conexao->perdida);
    impl_->sql = texto;
    impl_->parametros.clear();
}

const std::string& Consulta::sql() const {
    return impl_->sql;
}

// Indexes start at zero, and gaps become NULL: setting index 2 first makes three values, with 0
// and 1 NULL. An index the statement lacks is noticed only on execution. Values stay set for later
// executions until the SQL text changes.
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

// Holds the transaction only while preparing: a hold the query already had is kept, while one
// taken here is released on success and on failure. Does nothing more when the statement is
// already prepared.
void Consulta::preparar() {
    impl_->exigirConexao();
    if (impl_->comando != 0) {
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
    std::string resultado;
    // A plan longer than the buffer comes back truncated: asked again with more room.
    for (std::size_t tamanho = 2048;; tamanho *= 4) {
        // The sizes tried are 2048, 8192 and 32767; the last is the cap because the length is
        // passed as a short.
        tamanho = std::min<std::size_t>(tamanho, 32767);
        std::vector<ISC_SCHAR> resposta(tamanho);
        static constexpr ISC_SCHAR kPlano[] = {isc_info_sql_get_plan};
        Status& status = impl_->status();
        impl_->conexao->chamar(status, status.cliente().dsqlSqlInfo, &impl_->comando, sizeof kPlano,
                               kPlano, static_cast<short>(resposta.size()), resposta.data());
        // Still truncated at the largest size, the answer has no item to read, and the plan comes
        // back empty.
        if (resposta[0] == isc_info_truncated && tamanho < 32767) {
            continue;
        }
        percorrerInfo(resposta.data(), resposta.data() + resposta.size(),
                      [&](unsigned item, const ISC_SCHAR* valor, unsigned comprimento) {
                          if (item == isc_info_sql_get_plan) {
                              resultado.assign(valor, comprimento);
                          }
                      });
        break;
    }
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
    // Also thrown after executar, which closes its own cursor. Once an open cursor has reached the
    // end, further calls do nothing.
    if (!impl_->cursor) {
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

// Asks the server for the statement's counters, or gives 0 when nothing is prepared. The answer is
// nested: the value of isc_info_sql_records is itself a list of items, hence the inner walk. Three
// rows updated and one deleted give 4.
std::int64_t Consulta::linhasAfetadas() const {
    if (impl_->comando == 0 || impl_->conexao == nullptr) {
        return 0;
    }
    static constexpr ISC_SCHAR kContagens[] = {isc_info_sql_records};
    ISC_SCHAR resposta[64] = {};
    Status& status = impl_->status();
    impl_->conexao->chamar(status, status.cliente().dsqlSqlInfo, &impl_->comando, sizeof kContagens,
                           kContagens, sizeof resposta, resposta);
    std::int64_t linhas = 0;
    percorrerInfo(resposta, resposta + sizeof resposta,
                  [&](unsigned item, const ISC_SCHAR* valor, unsigned tamanho) {
                      if (item != isc_info_sql_records) {
                          return;
                      }
                      // Rows inserted, updated and deleted; rows read are no change.
                      percorrerInfo(
                          valor, valor + tamanho,
                          [&](unsigned contagem, const ISC_SCHAR* numero, unsigned largura) {
                              if (contagem == isc_info_req_insert_count ||
                                  contagem == isc_info_req_update_count ||
                                  contagem == isc_info_req_delete_count) {
                                  linhas += inteiroInfo(numero, largura);
                              }
                          });
                  });
    return linhas;
}

}  // namespace melkora::fb
