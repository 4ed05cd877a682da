/*
 * Removes the program's own variables from the process environment for the life of one object and
 * restores them in its destructor. The constructor first gathers the matching entries, then
 * deletes them, and the gathered list is what the destructor writes back. The environment belongs
 * to the whole process, so other threads miss these variables too in the meantime.
 */
#include "platform/windows/AmbienteFilho.h"

#include <windows.h>

#include <string_view>

namespace melkora::platform::windows {

namespace {

bool variavelPropria(std::wstring_view entrada) {
    constexpr std::wstring_view kPrefixo = L"MELKORA_";
    if (entrada.size() < kPrefixo.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kPrefixo.size(); ++i) {
        wchar_t c = entrada[i];
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        if (c != kPrefixo[i]) {
            return false;
        }
    }
    return true;
}

// Each "name=value" entry of the process environment, in the system's order.
template <typename Funcao>
void paraCadaVariavel(Funcao&& funcao) {
    wchar_t* bloco = ::GetEnvironmentStringsW();
    if (bloco == nullptr) {
        return;
    }
    // Entries lie end to end, each closed by a null; an empty entry ends the block.
    for (const wchar_t* p = bloco; *p != L'\0';) {
        const std::wstring_view entrada(p);
        funcao(entrada);
        p += entrada.size() + 1;
    }
    ::FreeEnvironmentStringsW(bloco);
}

}  // namespace

SemVariaveisProprias::SemVariaveisProprias() {
    paraCadaVariavel([this](std::wstring_view entrada) {
        // Entries such as "=C:=C:\x" keep a drive's folder; their name starts after the "=".
        const std::size_t igual = entrada.find(L'=', 1);
        if (variavelPropria(entrada) && igual != std::wstring_view::npos) {
            // Splits at the first "=", so "melkora_x=1=2" is kept as "melkora_x" and "1=2".
            retiradas_.emplace_back(entrada.substr(0, igual), entrada.substr(igual + 1));
        }
    });
    for (const auto& [nome, valor] : retiradas_) {
        ::SetEnvironmentVariableW(nome.c_str(), nullptr);
    }
}

SemVariaveisProprias::~SemVariaveisProprias() {
    for (const auto& [nome, valor] : retiradas_) {
        ::SetEnvironmentVariableW(nome.c_str(), valor.c_str());
    }
}

}  // namespace melkora::platform::windows
