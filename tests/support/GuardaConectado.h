#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace melkora::fb {
class Cliente;
}

namespace melkora::teste {

// An extra attachment to a database that the server lists with the client program path of the
// server guard ("...\melkoraConectado.exe" by default), sent as the process name in the attach
// parameters. Works embedded and through the server; detached when the object goes.
class GuardaConectado {
public:
    GuardaConectado(const std::string& nomeBanco, const std::string& senha,
                    const std::string& programa = "C:\\melkora\\melkoraConectado.exe");
    ~GuardaConectado();
    GuardaConectado(const GuardaConectado&) = delete;
    GuardaConectado& operator=(const GuardaConectado&) = delete;

private:
    std::shared_ptr<fb::Cliente> cliente_;
    std::uintptr_t anexo_ = 0;  // the client's handle (isc_db_handle)
};

}  // namespace melkora::teste
