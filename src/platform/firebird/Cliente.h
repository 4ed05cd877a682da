#pragma once

#include <ibase.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/firebird/Erro.h"

// Internal to the Firebird layer: the loaded client library and call status. The layer speaks
// the client's classic C API, which every Firebird and InterBase client exports; the function
// types are those of the client's own header, so that 32-bit Windows gets its __stdcall and the
// compiler checks every call.
namespace melkora::fb {

inline const std::string kClasseErroCliente = "EIBClientError";

// Where the client's functions come from: the loaded library's exports by name (nullptr when
// it has none of that name).
using ProcurarSimbolo = std::function<void*(const char* nome)>;

// A client library's functions. The process's own client comes from carregarCliente (Banco.h),
// which ends it when the process exits; a client made here from other functions (a library that
// lacks some of the optional ones) is for tests.
class Cliente {
public:
    // Throws Erro (class EIBClientError) when a function the layer needs is missing.
    Cliente(const std::string& arquivo, const ProcurarSimbolo& procurar);
    Cliente(const Cliente&) = delete;
    Cliente& operator=(const Cliente&) = delete;

    const std::string& arquivo() const { return arquivo_; }
    // The client's major version (isc_get_client_major_version); 0 when it does not say.
    int versaoPrincipal() const { return versaoPrincipal_; }
    // The client's version text (isc_get_client_version); "" when it does not say.
    const std::string& versao() const { return versao_; }

    // The client's formatted message of a status vector, one line per entry.
    std::string interpretar(const ISC_STATUS* vetor) const;
    // Ends the client's and the embedded engine's threads before the process goes away; every
    // attachment of the library is gone after it.
    void encerrar() noexcept;

    decltype(&::isc_attach_database) attachDatabase = nullptr;
    decltype(&::isc_detach_database) detachDatabase = nullptr;
    decltype(&::isc_start_multiple) startMultiple = nullptr;
    decltype(&::isc_commit_retaining) commitRetaining = nullptr;
    decltype(&::isc_commit_transaction) commitTransaction = nullptr;
    decltype(&::isc_rollback_transaction) rollbackTransaction = nullptr;
    decltype(&::isc_dsql_allocate_statement) dsqlAllocateStatement = nullptr;
    decltype(&::isc_dsql_prepare) dsqlPrepare = nullptr;
    decltype(&::isc_dsql_describe) dsqlDescribe = nullptr;
    decltype(&::isc_dsql_describe_bind) dsqlDescribeBind = nullptr;
    decltype(&::isc_dsql_execute) dsqlExecute = nullptr;
    decltype(&::isc_dsql_execute2) dsqlExecute2 = nullptr;
    decltype(&::isc_dsql_fetch) dsqlFetch = nullptr;
    decltype(&::isc_dsql_free_statement) dsqlFreeStatement = nullptr;
    decltype(&::isc_dsql_sql_info) dsqlSqlInfo = nullptr;
    decltype(&::isc_open_blob2) openBlob2 = nullptr;
    decltype(&::isc_get_segment) getSegment = nullptr;
    decltype(&::isc_close_blob) closeBlob = nullptr;
    // Optional: nullptr when the client has none.
    decltype(&::isc_create_database) createDatabase = nullptr;
    decltype(&::fb_cancel_operation) cancelOperation = nullptr;

private:
    std::string arquivo_;
    int versaoPrincipal_ = 0;
    std::string versao_;
    decltype(&::fb_interpret) fbInterpret_ = nullptr;
    // Older clients have only isc_interprete, which takes no buffer size.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decltype(&::isc_interprete) iscInterprete_ = nullptr;
#pragma GCC diagnostic pop
    decltype(&::fb_shutdown) fbShutdown_ = nullptr;
};

// The status of one or more calls into the client.
class Status {
public:
    explicit Status(Cliente& cliente);
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    ISC_STATUS* get() { return vetor_; }
    bool falhou() const { return vetor_[0] == 1 && vetor_[1] != 0; }
    // The client's formatted message and the error codes (class EIBInterBaseError).
    Erro erro() const;
    // Throws erro() when the last call failed; clears the status otherwise.
    void verificar();
    void limpar();
    Cliente& cliente() const { return cliente_; }

private:
    Cliente& cliente_;
    ISC_STATUS_ARRAY vetor_{};
};

Erro erroCliente(const std::string& mensagem);

}  // namespace melkora::fb
