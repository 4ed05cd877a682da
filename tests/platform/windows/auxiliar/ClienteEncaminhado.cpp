// Everything this library exports is forwarded to fbclient.dll (ClienteEncaminhado.def). The
// real client is loaded from this library's own folder when it is loaded, so that the
// forwarded functions resolve to it whatever the search path. No C++ runtime: the library
// stands alone beside the client.
#include <windows.h>

#include <cwchar>

BOOL WINAPI DllMain(HINSTANCE modulo, DWORD motivo, LPVOID) {
    if (motivo == DLL_PROCESS_ATTACH) {
        wchar_t caminho[MAX_PATH + 16] = {};
        const DWORD tamanho = ::GetModuleFileNameW(modulo, caminho, MAX_PATH);
        if (tamanho == 0 || tamanho >= MAX_PATH) {
            return TRUE;
        }
        wchar_t* barra = std::wcsrchr(caminho, L'\\');
        if (barra != nullptr) {
            std::wcscpy(barra + 1, L"fbclient.dll");
            ::LoadLibraryExW(caminho, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    return TRUE;
}
