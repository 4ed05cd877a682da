/*
 * Finds the user's desktop folder and creates shortcut files through the shell's COM objects. A
 * shortcut is filled in through one interface of the link object and saved through another.
 * Failing to get those interfaces throws, while failing to fill in or save the link only returns
 * false.
 */
#include "platform/Desktop.h"

#include <windows.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

#include "platform/Arquivos.h"
#include "platform/Variaveis.h"
#include "platform/windows/Com.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::desktop {

namespace {

std::string textoHresult(HRESULT resultado) {
    return windows::mensagemErro(static_cast<DWORD>(resultado));
}

}  // namespace

// The shell's file-system desktop (CSIDL_DESKTOPDIRECTORY); without it, the profile's Desktop.
std::string pastaDesktop() {
    wchar_t caminho[MAX_PATH] = {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT,
                                     caminho)) &&
        caminho[0] != L'\0') {
        std::string pasta = windows::utf8(caminho);
        // Drops trailing separators but keeps at least three characters, so "D:\Desktop\" becomes
        // "D:\Desktop" while the root "D:\" keeps the separator it needs.
        while (pasta.size() > 3 && (pasta.back() == '\\' || pasta.back() == '/')) {
            pasta.pop_back();
        }
        return pasta;
    }
    return arquivos::juntar(variaveis::ler("USERPROFILE").value_or(""), "Desktop");
}

std::string extensaoAtalho() {
    return ".lnk";
}

// The steps at the end stop at the first failure, so a link whose description or target was
// refused is not saved.
bool criarAtalho(const std::string& caminho, const std::string& alvo,
                 const std::string& descricao) {
    // Must be declared before the two interface pointers: locals are destroyed in reverse order,
    // and both pointers have to be released before COM is closed for the thread.
    const windows::IniciarCom com;
    windows::Ref<IShellLinkW> atalho;
    HRESULT r = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   atalho.saida());
    windows::Ref<IPersistFile> arquivo;
    if (SUCCEEDED(r)) {
        // Asks the same link object for its file interface; atalho is null when the creation
        // failed, hence the test.
        r = atalho->QueryInterface(IID_IPersistFile, arquivo.saida());
    }
    if (FAILED(r)) {
        throw std::runtime_error("Não foi possível criar o objeto de atalho do Windows: " +
                                 textoHresult(r));
    }
    // No working folder, arguments, icon, show mode or hot key.
    return SUCCEEDED(atalho->SetDescription(windows::largo(descricao).c_str())) &&
           SUCCEEDED(atalho->SetPath(windows::largo(alvo).c_str())) &&
           SUCCEEDED(arquivo->Save(windows::largo(caminho).c_str(), FALSE));
}

}  // namespace melkora::platform::desktop
