#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/firebird/Banco.h"
#include "platform/firebird/Cliente.h"
#include "platform/firebird/Sqlda.h"
#include "platform/firebird/Valor.h"
#include "platform/firebird/Vigilancia.h"

// Internal to the Firebird layer: the state behind Conexao, Transacao and Consulta. The
// connection knows its transactions and queries so that closing it can release every handle
// before the attachment goes; a transaction knows the queries bound to it and those open on it.
namespace melkora::fb {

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

    short tamanho() const { return static_cast<short>(bytes_.size()); }
    const ISC_SCHAR* dados() const { return reinterpret_cast<const ISC_SCHAR*>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_;
};

// The parameters of an attach to `nome` (already trimmed): user, password, and the connect
// time-out of a remote name or the page cache of an embedded one.
Dpb dpbConexao(const std::string& nome, const ParametrosConexao& parametros,
               const Cliente& cliente);
// The database name without the characters of code 32 or below at both ends.
std::string semControlesNasPontas(const std::string& texto);

// What a connection and a transaction know of a query bound to them: their close closes its
// cursor and releases its statement.
struct ConsultaVinculada {
    Conexao::Impl* conexao = nullptr;      // nullptr once the connection object is gone
    Transacao::Impl* transacao = nullptr;  // nullptr once its transaction object is gone
    bool segurando = false;  // holds its transaction (from abrir/executar until fechar)

    // Close the cursor / free the statement; with `conversar` false the handles are released
    // without a server call. False when the server can no longer be called.
    virtual bool fecharCursor(bool conversar) noexcept = 0;
    virtual bool liberarComando(bool conversar) noexcept = 0;

protected:
    ~ConsultaVinculada() = default;
};

struct Conexao::Impl {
    std::shared_ptr<Cliente> cliente;
    isc_db_handle anexo = 0;
    // A call failed because the link or the attachment is gone: closing must not talk to the
    // server any more.
    bool perdida = false;
    std::unique_ptr<Enlace> enlace;  // the link of a remote attachment and its watchdog
    std::unique_ptr<Transacao> padrao;
    std::vector<Transacao::Impl*> transacoes;
    std::vector<ConsultaVinculada*> consultas;

    isc_db_handle* exigirAnexo();
    // Throws the status's error, noting a lost connection first (also a link the watchdog cut).
    void verificar(Status& status);
    void encerrar() noexcept;

    // One call into the client that may wait for the server: watched by the link's watchdog
    // (nothing for an embedded attachment), then checked by verificar. Returns the call's
    // result.
    template <class Funcao, class... Argumentos>
    ISC_STATUS chamar(Status& status, Funcao funcao, Argumentos... argumentos) {
        ISC_STATUS resultado = 0;
        {
            const Enlace::Espera espera(enlace.get());
            resultado = funcao(status.get(), argumentos...);
        }
        verificar(status);
        return resultado;
    }
    // The same watched call, unchecked, for closes that must not throw and for calls whose
    // status holds more than failure: true when the status reports no error.
    template <class Funcao, class... Argumentos>
    bool tentar(Status& status, Funcao funcao, Argumentos... argumentos) noexcept {
        const Enlace::Espera espera(enlace.get());
        funcao(status.get(), argumentos...);
        return !status.falhou();
    }
};

struct Transacao::Impl {
    std::shared_ptr<Cliente> cliente;  // the connection's
    Conexao::Impl* conexao = nullptr;  // nullptr once the connection object is gone
    isc_tr_handle transacao = 0;
    bool padrao = false;  // committed as soon as no query is open on it
    std::vector<ConsultaVinculada*> vinculadas;
    std::vector<ConsultaVinculada*> abertas;

    isc_tr_handle* garantirAtiva();
    void segurar(ConsultaVinculada* consulta);
    void soltar(ConsultaVinculada* consulta);
    void commit();
    void commitRetaining();
    void rollback();
    // Closes the cursors of the queries open on it; they no longer hold it.
    void fecharAbertas() noexcept;
    // Ends the transaction when the connection closes: commit, or release when that fails or
    // when the server is not to be called. False when the server can no longer be called.
    bool descartar(bool conversar) noexcept;
};

using ValorParametro = std::variant<std::monostate, std::int64_t, std::string>;

struct Consulta::Impl final : ConsultaVinculada {
    std::shared_ptr<Cliente> cliente;  // the connection's
    std::string sql;
    std::vector<ValorParametro> parametros;

    isc_stmt_handle comando = 0;
    Sqlda saida;  // points into `linha`
    std::vector<Campo> campos;
    std::vector<unsigned char> linha;
    std::vector<std::string> blobs;  // contents of the blob fields of the current row
    bool comCursor = false;          // the statement returns rows
    short quantidadeEntrada = 0;     // its "?" markers

    bool cursor = false;  // a cursor is open on the server
    bool temLinha = false;
    bool fim = true;
    std::int64_t afetadas = 0;
    // One status for all the calls of this query, made on first use.
    std::optional<Status> estado;

    // The query's status, cleared for the next call.
    Status& status();
    void exigirConexao() const;
    void prepararComando();
    void abrir();
    void buscar();
    void lerBlobs();  // the contents of the current row's blobs, while the transaction is active
    void executar();
    void fechar();              // closes the cursor and stops holding the transaction
    void fecharCursorAberto();  // throws when the server fails to close it
    bool fecharCursor(bool conversar) noexcept override;
    bool liberarComando(bool conversar) noexcept override;
    std::size_t indiceCampo(const std::string& nome) const;
    Valor valor(const std::string& nome) const;
};

}  // namespace melkora::fb
