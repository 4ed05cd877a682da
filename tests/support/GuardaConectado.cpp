/*
 * Opens an extra attachment to a database under a chosen process name and holds it until the
 * object is destroyed. The constructor packs user, password and program into a parameter buffer
 * and attaches; the destructor detaches with the same client, which the shared pointer keeps alive
 * until then.
 */
#include "support/GuardaConectado.h"

#include <stdexcept>
#include <type_traits>
#include <vector>

#include "platform/firebird/Banco.h"
#include "platform/firebird/Cliente.h"

namespace melkora::teste {

namespace {

// Appends a code, a one-byte length and the bytes: "SYSDBA" becomes the code, 6 and six letters. A
// value must therefore fit a one-byte length.
void item(std::vector<ISC_SCHAR>& dpb, ISC_SCHAR codigo, const std::string& valor) {
    dpb.push_back(codigo);
    dpb.push_back(static_cast<ISC_SCHAR>(valor.size()));
    dpb.insert(dpb.end(), valor.begin(), valor.end());
}

// The client's handle is a number on some systems and a pointer on others (32-bit Windows).
template <typename Handle>
std::uintptr_t ComoNumero(Handle anexo) {
    // Only the branch that fits the handle's type is compiled, which works because Handle is a
    // template parameter.
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<std::uintptr_t>(anexo);
    } else {
        return static_cast<std::uintptr_t>(anexo);
    }
}

template <typename Handle = isc_db_handle>
Handle ComoAnexo(std::uintptr_t numero) {
    if constexpr (std::is_pointer_v<Handle>) {
        return reinterpret_cast<Handle>(numero);
    } else {
        return static_cast<Handle>(numero);
    }
}

}  // namespace

// Through the program's own client and its classic API.
GuardaConectado::GuardaConectado(const std::string& nomeBanco, const std::string& senha,
                                 const std::string& programa)
    : cliente_(fb::carregarCliente()) {
    fb::Status status(*cliente_);
    std::vector<ISC_SCHAR> dpb = {isc_dpb_version1};
    item(dpb, isc_dpb_user_name, "SYSDBA");
    if (!senha.empty()) {
        item(dpb, isc_dpb_password, senha);
    }
    item(dpb, isc_dpb_process_name, programa);
    // The handle must be zero before attaching. The zero length in the call makes the client read
    // the name up to its NUL.
    isc_db_handle anexo = 0;
    status.cliente().attachDatabase(status.get(), 0, nomeBanco.c_str(), &anexo,
                                    static_cast<short>(dpb.size()), dpb.data());
    if (status.falhou()) {
        // A constructor that throws gets no destructor call, so nothing is detached that was never
        // attached.
        throw std::runtime_error(std::string("GuardaConectado: ") + status.erro().what());
    }
    anexo_ = ComoNumero(anexo);
}

GuardaConectado::~GuardaConectado() {
    fb::Status status(*cliente_);
    auto anexo = ComoAnexo(anexo_);
    status.cliente().detachDatabase(status.get(), &anexo);
}

}  // namespace melkora::teste
