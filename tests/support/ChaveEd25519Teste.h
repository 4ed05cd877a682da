#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace melkora::teste {

// A fresh Ed25519 key pair that signs like the maker would sign the updater.
class ChaveEd25519Teste {
public:
    ChaveEd25519Teste();
    ~ChaveEd25519Teste();
    ChaveEd25519Teste(const ChaveEd25519Teste&) = delete;
    ChaveEd25519Teste& operator=(const ChaveEd25519Teste&) = delete;

    std::string publica() const;                        // the raw 32 bytes
    std::string publicaBase64() const;                  // as the keys setting holds it
    std::string assinar(std::string_view dados) const;  // the raw 64-byte signature

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string CodificarBase64(std::string_view bytes);

}  // namespace melkora::teste
