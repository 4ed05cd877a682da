#pragma once

#include <firebird/Interface.h>

#include <string>

#include "platform/firebird/Erro.h"

// Internal to the Firebird layer: the loaded client library and call status.
namespace melkora::fb {

inline const std::string kClasseErroCliente = "EIBClientError";

// The client library, loaded on first use and kept for the life of the process (never unloaded).
class Cliente {
public:
    // Throws Erro (class EIBClientError) when the library or its entry point is missing.
    static Cliente& instancia();

    Firebird::IMaster* master() const { return master_; }
    Firebird::IProvider* provedor() const { return provedor_; }
    Firebird::IUtil* util() const { return util_; }

    Cliente(const Cliente&) = delete;
    Cliente& operator=(const Cliente&) = delete;

private:
    explicit Cliente(const std::string& caminho);
    ~Cliente();

    Firebird::IMaster* master_ = nullptr;
    Firebird::IProvider* provedor_ = nullptr;
    Firebird::IUtil* util_ = nullptr;
};

// The status of one or more calls into the client.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool falhou() const;
    // The client's formatted message and the error codes (class EIBInterBaseError).
    Erro erro();
    // Throws erro() when the last call failed; clears the status otherwise.
    void verificar();
    void limpar() { wrapper_.init(); }

private:
    Cliente& cliente_;
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

Erro erroCliente(const std::string& mensagem);

// True for errors after which the attachment can no longer talk to the server.
bool conexaoPerdida(const Erro& erro);

}  // namespace melkora::fb
