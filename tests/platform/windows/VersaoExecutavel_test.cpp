// The programs' version resource, read as Explorer reads it, from the built files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LinhaComando.h"
#include "platform/Arquivos.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::windows {
namespace {

namespace arquivos = platform::arquivos;

// Keeps the raw version block in dados and a copy of its fixed part. Queries return pointers into
// dados, so texto() copies what it finds into a string of its own.
struct Versao {
    VS_FIXEDFILEINFO fixa{};
    std::vector<BYTE> dados;

    std::string texto(const std::wstring& nome) const {
        void* valor = nullptr;
        UINT tamanho = 0;
        // The hexadecimal key selects one language and code page table; a string stored only under
        // another one comes back as "(ausente)".
        const std::wstring caminho = L"\\StringFileInfo\\041604B0\\" + nome;
        if (!::VerQueryValueW(dados.data(), caminho.c_str(), &valor, &tamanho) || tamanho == 0) {
            return "(ausente)";
        }
        return utf8(static_cast<const wchar_t*>(valor));
    }
};

Versao LerVersao(const std::string& arquivo) {
    const std::wstring caminho = largo(arquivo);
    DWORD alca = 0;
    const DWORD tamanho = ::GetFileVersionInfoSizeW(caminho.c_str(), &alca);
    // Zero is how the size call reports failure, so there is no block to allocate or read.
    if (tamanho == 0) {
        throw std::runtime_error(arquivo + ": sem recurso de versão");
    }
    Versao versao;
    versao.dados.resize(tamanho);
    if (!::GetFileVersionInfoW(caminho.c_str(), 0, tamanho, versao.dados.data())) {
        throw std::runtime_error(arquivo + ": " + mensagemErro(::GetLastError()));
    }
    void* fixa = nullptr;
    UINT n = 0;
    // The root block "\\" holds the fixed part. When it is missing or too short, fixa stays zeroed
    // and the caller's numeric checks fail instead of reading past it.
    if (::VerQueryValueW(versao.dados.data(), L"\\", &fixa, &n) && n >= sizeof versao.fixa) {
        versao.fixa = *static_cast<const VS_FIXEDFILEINFO*>(fixa);
    }
    return versao;
}

// Both programs, the window one and the console one, name the product, the version and the
// revision that --version names.
TEST(VersaoExecutavel, BothProgramsCarryProductVersionAndRevision) {
    // The inner call drops the file name, the outer one climbs a folder: the programs are looked
    // for one level above the test executable.
    const std::string pasta = arquivos::pastaDe(arquivos::pastaDe(arquivos::caminhoExecutavel()));
    const std::string esperado = app::TextoVersaoPrograma();  // "melkora Assistente 1.0 (...)\n"
    for (const char* nome : {"melkoraAssistente.exe", "melkoraAssistente.com"}) {
        SCOPED_TRACE(nome);
        Versao versao;
        ASSERT_NO_THROW(versao = LerVersao(arquivos::juntar(pasta, nome)));
        EXPECT_EQ(versao.texto(L"ProductName"), "melkora Assistente");
        EXPECT_EQ(versao.texto(L"FileDescription"), "melkora Assistente");
        EXPECT_EQ(versao.texto(L"ProductName") + " " + versao.texto(L"ProductVersion") + "\n",
                  esperado);
        // The numeric check below keeps the first two parts: "1.0.3" has its second dot at index 3
        // and gives "1.0", while "1.0" has no second dot and stays whole.
        const std::string numero = versao.texto(L"FileVersion");
        // Searching backwards from position 0 can match only at the start. The trailing " (revisão
        // " makes the number match in full, so "1" does not pass for "1.0".
        EXPECT_EQ(esperado.rfind("melkora Assistente " + numero + " (revisão ", 0), 0u) << numero;
        const std::string revisao = versao.texto(L"Revisao");
        EXPECT_NE(esperado.find("(revisão " + revisao + ")"), std::string::npos) << revisao;
        // The numeric version begins as the text does ("1.0" is 1.0.0.0).
        EXPECT_EQ(std::to_string(HIWORD(versao.fixa.dwFileVersionMS)) + "." +
                      std::to_string(LOWORD(versao.fixa.dwFileVersionMS)),
                  numero.substr(0, numero.find('.', numero.find('.') + 1)));
        EXPECT_EQ(versao.fixa.dwFileType, static_cast<DWORD>(VFT_APP));
    }
}

}  // namespace
}  // namespace melkora::platform::windows
