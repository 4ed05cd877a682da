#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/firebird/Erro.h"
#include "platform/firebird/Moeda.h"

// Thin layer over the classic C API of the Firebird/InterBase client, which every client
// exports (Firebird 1.5 to 5, gds32.dll too). The client library is loaded at run time; a
// missing library or function is an Erro like any other connection failure.
namespace melkora::fb {

class Cliente;  // a loaded client library's functions
class Transacao;
class Consulta;

// The client library that the ERP's components would load ($MELKORA_FBCLIENT when set, else
// the system's file): loaded by the first call and kept for the life of the process, which has
// one. A failed load is tried again by the next call. Throws Erro (class EIBClientError) when
// the library or a function the layer needs is missing, as a connection failure.
std::shared_ptr<Cliente> carregarCliente();

struct ParametrosConexao {
    std::string usuario = "sysdba";
    std::string senha;
};

// Longest wait for the server in one call on a remote attachment, the attach included. After it
// the link is cut: the call fails as a lost connection (a server that took the connection and
// stopped answering would otherwise block the program for hours).
inline constexpr std::chrono::seconds kLimiteEspera{30};

// One attachment with its default transaction (read_committed, rec_version, nowait; committed
// when released). The default transaction is started by the first query that needs it and
// committed as soon as no query is open on it, so the program never keeps a transaction open
// for hours.
class Conexao {
public:
    // Every call of the connection, its transactions and queries goes to `cliente`.
    explicit Conexao(std::shared_ptr<Cliente> cliente);
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    // Attaches with exactly the user and password parameters and no prompt (a remote name also
    // gets a connect time-out, so a server that does not take the connection fails early). The
    // database name is trimmed of characters of code 32 or below at both ends. Over a remote
    // name the attach and every later call on it wait at most `limite` for the server; then
    // the link is cut and the call fails with a lost-connection error. Throws Erro.
    void conectar(const std::string& nomeBanco, const ParametrosConexao& parametros,
                  std::chrono::milliseconds limite = kLimiteEspera);
    bool conectado() const;
    // Attached through a server's link (a remote name), where every call is a round trip;
    // false for a database opened by the engine in this process, and when not attached.
    bool remota() const;
    // Commits the active transactions and detaches; the queries' cursors and statements are
    // released first (the objects stay usable after a new conectar). Never throws: once a call
    // has found the link or the attachment gone, or a step of the close fails, the rest is
    // released without talking to the server.
    void fechar() noexcept;

    Transacao& transacaoPadrao();

    // Internal handles (used by Transacao and Consulta).
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A transaction of a connection: read_committed, rec_version, nowait (a lock conflict fails at
// once). Started on demand by a query; an active transaction is committed when released.
// commit and rollback close the cursors of the queries open on it and do nothing when it is not
// active; commitRetaining keeps it active.
class Transacao {
public:
    explicit Transacao(Conexao& conexao);
    ~Transacao();
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;

    bool ativa() const;
    void iniciar();
    void commit();
    void commitRetaining();
    void rollback();

    Conexao& conexao() { return conexao_; }
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Conexao& conexao_;
    std::unique_ptr<Impl> impl_;
};

// A short-lived query: SQL text, open (positioned on the first row, like the ERP's components),
// fetch, fields by name (ignoring letter case). A query with no row reads as NULL fields.
// From abrir/executar until fechar, a new sql() or its release, the query is open on its
// transaction; the default transaction is committed when the last query open on it closes.
class Consulta {
public:
    // Runs in the connection's default transaction unless one is given.
    explicit Consulta(Conexao& conexao);
    Consulta(Conexao& conexao, Transacao& transacao);
    ~Consulta();
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    void sql(const std::string& texto);  // closes and unprepares any earlier statement
    const std::string& sql() const;

    // Integer and text input parameters ("?" markers), set by position starting at 0, for
    // statements prepared once and run again.
    void parametro(std::size_t indice, std::int64_t valor);
    void parametro(std::size_t indice, const std::string& valor);
    void parametroNulo(std::size_t indice);

    void preparar();  // done by abrir/executar when needed
    // The server's access plan of the statement, as isql's SET PLAN prints it (e.g. "PLAN JOIN
    // (FSO NATURAL, MC INDEX (IX))"); prepares it when needed. A statement that reads no table
    // has none: "".
    std::string plano();
    void abrir();  // SELECT: opens the cursor and fetches the first row
    bool fimDados() const;
    void proximo();
    void fechar();  // closes the cursor; the statement stays prepared
    // Any statement that returns no rows; for a SELECT, EXECUTE PROCEDURE or RETURNING the
    // first row is kept for reading.
    void executar();

    bool nulo(const std::string& campo) const;
    // Text of the field: NULL gives "". Text columns taken as UTF-8 when valid, else as
    // Windows-1252 (CHAR keeps its padding); integers in decimal, scaled numbers with all their
    // decimals and "."; dates as dd.mm.yyyy, times as hh:mm:ss; floating point as the shortest
    // text that reads back the same; booleans as True/False.
    std::string texto(const std::string& campo) const;
    // Integer value; NULL gives 0. Scaled numbers are rounded half away from zero; text must be
    // a whole decimal number. Throws Erro for anything else.
    std::int64_t inteiro(const std::string& campo) const;
    // Exact four-decimal value; NULL gives 0. More decimals are rounded half away from zero;
    // floating point is taken as its shortest decimal text; text must be a decimal number.
    Moeda moeda(const std::string& campo) const;

    // Rows changed by the last executar().
    std::int64_t linhasAfetadas() const;

    struct Impl;

private:
    Conexao& conexao_;
    Transacao& transacao_;
    std::unique_ptr<Impl> impl_;
};

// The client library path: $MELKORA_FBCLIENT when set, else the system's file name
// ("libfbclient.so.2", "fbclient.dll").
std::string caminhoBibliotecaCliente();

// A client library: which file, which version.
struct InformacoesCliente {
    std::string arquivo;  // the file loaded, full path where the system tells it
    std::string versao;   // as the client gives it ("WI-V3.0.14.33829 Firebird 3.0"); "" if not
    int bits = 0;         // 32 or 64, the program's
};
InformacoesCliente informacoesCliente(const Cliente& cliente);

}  // namespace melkora::fb
