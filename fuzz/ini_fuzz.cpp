// libFuzzer target for the INI reader (configure with -DMELKORA_FUZZ=ON and clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Ini.h"
#include "platform/Texto.h"

using melkora::platform::ArquivoIni;
using melkora::platform::texto::utf8OuCp1252;
using melkora::platform::texto::utf8Valido;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);
    if (!utf8Valido(utf8OuCp1252(bytes))) {
        __builtin_trap();
    }
    const ArquivoIni ini = ArquivoIni::deTexto(bytes);
    for (const char* secao : {"Database", "IniServidor", "S", ""}) {
        for (const char* chave : {"Servidor", "path", "name", "nomearquivo", "k", ""}) {
            const std::string valor = ini.ler(secao, chave);
            // A value is valid UTF-8 and never spans a line end.
            if (!utf8Valido(valor) || valor.find_first_of("\r\n") != std::string::npos) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
