/*
 * Carries out file and folder operations through the Win32 API, widening paths on the way in and
 * returning names as UTF-8. Most operations report failure by their result, while gravarArquivo
 * and caminhoExecutavel throw through sistema::falhar. Tests for a regular file look at an opened
 * handle, not at the name. The functions in sistema work on an open handle, and gravarArquivo
 * builds on them: it fills a temporary file, closes it, and only then puts it in the target's
 * place.
 */
#include "platform/Arquivos.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/ArquivosSistema.h"
#include "platform/windows/Alca.h"
#include "platform/windows/MensagemErro.h"
#include "platform/windows/TextoLargo.h"

namespace melkora::platform::arquivos {

namespace {

using windows::Alca;
using windows::largo;

// The folder to look into: the root of the current drive when the text is empty (see pastaDe).
std::wstring pastaParaAbrir(const std::string& pasta) {
    return pasta.empty() ? std::wstring(L"\\") : largo(pasta);
}

// Opens an existing entry, following links; nullptr when it cannot be opened. Others may read,
// write and delete it meanwhile, as Windows' own readers allow.
Alca abrirExistente(const std::wstring& caminho, DWORD acesso) {
    // The backup flag lets CreateFileW open folders too; arquivoComum then turns them away by
    // their attribute.
    return Alca(::CreateFileW(caminho.c_str(), acesso,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A disk file that is no folder: devices (NUL, CON, COM1), pipes and folders are not.
bool arquivoComum(HANDLE alca, BY_HANDLE_FILE_INFORMATION& info) {
    // The type is asked first, so `info` is filled only for disk files; callers may use it only
    // after a true result.
    return ::GetFileType(alca) == FILE_TYPE_DISK && ::GetFileInformationByHandle(alca, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opens a regular file for reading (fills `info`); nullptr otherwise.
Alca abrirArquivoComum(const std::string& caminho, BY_HANDLE_FILE_INFORMATION& info) {
    // The test and the later reads use one handle, so a file swapped in under the same name cannot
    // come between them.
    Alca alca = abrirExistente(largo(caminho), GENERIC_READ);
    if (!alca || !arquivoComum(alca.get(), info)) {
        return Alca{};
    }
    return alca;
}

bool escreverTudo(HANDLE alca, const char* p, std::size_t resta) {
    while (resta > 0) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 MiB: 2.5 MiB
        // takes at least three calls.
        const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(resta, 1u << 20));
        DWORD escritos = 0;
        // A successful call that wrote nothing also counts as failure; otherwise the loop might
        // never end.
        if (!::WriteFile(alca, p, pedido, &escritos, nullptr) || escritos == 0) {
            return false;
        }
        p += escritos;
        resta -= escritos;
    }
    return true;
}

std::chrono::system_clock::time_point instante(const FILETIME& tempo) {
    // FILETIME counts 100 ns since 1601-01-01; the Unix epoch is 11644473600 s later.
    const std::int64_t desde1601 =
        (static_cast<std::int64_t>(tempo.dwHighDateTime) << 32) | tempo.dwLowDateTime;
    // One second is 10,000,000 ticks, so a count of 116444736010000000 becomes one second after
    // the Unix epoch.
    const std::chrono::duration<std::int64_t, std::ratio<1, 10000000>> desdeEpoca(
        desde1601 - INT64_C(116444736000000000));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(desdeEpoca));
}

// Names (without . and ..) of the entries of a folder, sorted, with whether each is a folder.
std::vector<std::pair<std::string, bool>> entradas(const std::string& pasta) {
    std::vector<std::pair<std::string, bool>> nomes;
    std::wstring padrao = pastaParaAbrir(pasta);
    // "C:\dados" becomes "C:\dados\*", while the root "\" used for an empty text becomes "\*"
    // without a doubled separator.
    if (padrao.back() != L'\\' && padrao.back() != L'/') {
        padrao += L'\\';
    }
    padrao += L'*';
    WIN32_FIND_DATAW dados{};
    HANDLE busca = ::FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &dados,
                                      FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be searched gives an empty list, just as one without entries does.
    if (busca == INVALID_HANDLE_VALUE) {
        return nomes;
    }
    // The first entry is already in `dados` from the opening call, so it is handled before asking
    // for the next.
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome != L"." && nome != L"..") {
            nomes.emplace_back(windows::utf8(nome),
                               (dados.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        }
    } while (::FindNextFileW(busca, &dados));
    ::FindClose(busca);
    // Orders by the bytes of the UTF-8 names, so "Z" comes before "a".
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

}  // namespace

namespace sistema {

const char kSeparador = '\\';
// The code CreateFileW gives under CREATE_NEW when a file of that name exists; criarExclusivo
// hands it on in `erro`.
const int kErroNomeOcupado = ERROR_FILE_EXISTS;

class Aberto {
public:
    explicit Aberto(Alca alca) : alca(std::move(alca)) {}
    Alca alca;
};

// Deleting closes the handle through Alca, but a failing close goes unnoticed here; call fechar
// first when the result matters.
void FechaAberto::operator()(Aberto* aberto) const noexcept {
    delete aberto;
}

AbertoProprio abrirLeitura(const std::string& caminho, std::uint64_t& tamanho) {
    BY_HANDLE_FILE_INFORMATION info{};
    Alca alca = abrirArquivoComum(caminho, info);
    if (!alca) {
        return nullptr;
    }
    // Joins the two 32-bit halves: 5 GiB arrives as high 1 and low 1073741824. On failure
    // `tamanho` is left as it was.
    tamanho = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return AbertoProprio(new Aberto(std::move(alca)));
}

// Returns the bytes read, 0 at the end and -1 on an error; a pipe whose writer has gone counts as
// the end. `quantos` must fit in a DWORD.
long long ler(Aberto& aberto, char* destino, std::size_t quantos) {
    DWORD lidos = 0;
    if (!::ReadFile(aberto.alca.get(), destino, static_cast<DWORD>(quantos), &lidos, nullptr)) {
        return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    return lidos;
}

// CREATE_NEW makes the existence test and the creation one step, so an existing file is never
// opened or emptied. While the handle is open, others may read the file but not write, rename or
// delete it.
AbertoProprio criarExclusivo(const std::string& caminho, int& erro) {
    Alca alca(::CreateFileW(largo(caminho).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!alca) {
        erro = static_cast<int>(::GetLastError());
        return nullptr;
    }
    erro = 0;
    return AbertoProprio(new Aberto(std::move(alca)));
}

// After fechar the handle is null, so a late write returns false.
bool escrever(Aberto& aberto, std::string_view dados) {
    return aberto.alca && escreverTudo(aberto.alca.get(), dados.data(), dados.size());
}

bool fechar(Aberto& aberto) {
    return aberto.alca.fechar();
}

// Does not return: it throws with the Windows code kept in the exception, so callers need no
// return after it.
void falhar(int erro, const std::string& texto) {
    const DWORD codigo = static_cast<DWORD>(erro);
    throw std::system_error(erro, std::system_category(),
                            texto + ": " + windows::mensagemErro(codigo));
}

}  // namespace sistema

// Asking only for the attributes lets a file count even while another program holds it without
// sharing.
bool arquivoExiste(const std::string& caminho) {
    BY_HANDLE_FILE_INFORMATION info{};
    Alca alca = abrirExistente(largo(caminho), FILE_READ_ATTRIBUTES);
    return alca && arquivoComum(alca.get(), info);
}

bool pastaExiste(const std::string& caminho) {
    const DWORD atributos = ::GetFileAttributesW(pastaParaAbrir(caminho).c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool apagarArquivo(const std::string& caminho) {
    return ::DeleteFileW(largo(caminho).c_str()) != 0;
}

// Creates the last level only, and also returns false when the folder already exists.
bool criarPasta(const std::string& caminho) {
    return ::CreateDirectoryW(largo(caminho).c_str(), nullptr) != 0;
}

// Windows itself finds names ignoring letter case.
std::string localizar(const std::string& pasta, const std::string& nome) {
    return juntar(pasta, nome);
}

std::vector<std::string> listarArquivos(const std::string& pasta) {
    std::vector<std::string> arquivos;
    for (auto& [nome, ehPasta] : entradas(pasta)) {
        // The second test opens the entry, which drops links whose target is missing or is a
        // folder.
        if (!ehPasta && arquivoExiste(juntar(pasta, nome))) {
            arquivos.push_back(std::move(nome));
        }
    }
    return arquivos;
}

void gravarArquivo(const std::string& caminho, const std::string& conteudo) {
    std::string temporario;
    int erroCriacao = 0;
    const sistema::AbertoProprio aberto =
        sistema::criarTemporario(caminho, temporario, erroCriacao);
    if (!aberto) {
        sistema::falhar(erroCriacao, "Não foi possível gravar o arquivo " + caminho);
    }
    Alca& alca = aberto->alca;
    const std::wstring destino = largo(caminho);
    const std::wstring origem = largo(temporario);
    // The file must be closed before the swap: closing may reveal a late write error, and an open
    // handle can block the renaming.
    bool ok = escreverTudo(alca.get(), conteudo.data(), conteudo.size()) && alca.fechar();
    if (ok && arquivoExiste(caminho)) {
        // ReplaceFileW keeps the replaced file's permissions; its attributes (hidden, say) are
        // put back as well, since not every ReplaceFileW keeps them.
        const DWORD atributos = ::GetFileAttributesW(destino.c_str());
        // ReplaceFileW needs an existing target, hence the separate move below for a new file.
        ok = ::ReplaceFileW(destino.c_str(), origem.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (ok && atributos != INVALID_FILE_ATTRIBUTES) {
            ::SetFileAttributesW(
                destino.c_str(),
                atributos & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        }
    } else if (ok) {
        // Without the replace flag, the move fails if a file took the name since the test above.
        ok = ::MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (!ok) {
        // Read before the cleanup, whose own calls may overwrite the last error. Closing again is
        // harmless when the handle is already gone.
        const DWORD erro = ::GetLastError();
        alca.fechar();
        ::DeleteFileW(origem.c_str());
        sistema::falhar(static_cast<int>(erro), "Não foi possível gravar o arquivo " + caminho);
    }
}

// The final TRUE makes the copy fail when the destination exists, so nothing is overwritten.
bool copiarArquivo(const std::string& origem, const std::string& destino) {
    // Windows' copy keeps the attributes and the modification time, and leaves no partial copy.
    return arquivoExiste(origem) &&
           ::CopyFileW(largo(origem).c_str(), largo(destino).c_str(), TRUE) != 0;
}

// With no flags, the move fails if the destination exists or if a file would have to change
// volume.
bool moverArquivo(const std::string& origem, const std::string& destino) {
    return ::MoveFileExW(largo(origem).c_str(), largo(destino).c_str(), 0) != 0;
}

// A program runs on Windows by its name alone.
bool tornarExecutavel(const std::string& caminho) {
    return arquivoExiste(caminho);
}

std::optional<std::chrono::system_clock::time_point> dataModificacao(const std::string& caminho) {
    WIN32_FILE_ATTRIBUTE_DATA dados{};
    if (!::GetFileAttributesExW(largo(caminho).c_str(), GetFileExInfoStandard, &dados)) {
        return std::nullopt;
    }
    return instante(dados.ftLastWriteTime);
}

std::string caminhoExecutavel() {
    std::wstring caminho(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
        if (n == 0) {
            sistema::falhar(static_cast<int>(::GetLastError()),
                            "Não foi possível obter o caminho do programa");
        }
        // A full buffer means the path was cut, so only a smaller count is accepted; otherwise the
        // size doubles, from 260 to 520 and so on.
        if (n < caminho.size()) {
            caminho.resize(n);
            return windows::utf8(caminho);
        }
        caminho.resize(caminho.size() * 2);
    }
}

std::string caminhoAbsoluto(const std::string& caminho) {
    if (caminho.empty()) {
        return caminho;
    }
    const std::wstring relativo = largo(caminho);
    // The sizing call counts the closing null and the second call does not: for "C:\a.txt" they
    // return 9 and 8.
    DWORD n = ::GetFullPathNameW(relativo.c_str(), 0, nullptr, nullptr);
    std::wstring absoluto(n, L'\0');
    n = ::GetFullPathNameW(relativo.c_str(), n, absoluto.data(), nullptr);
    // Covers failure and a result that outgrew the buffer, as when the current folder changes
    // between the calls; the caller gets its own text back.
    if (n == 0 || n >= absoluto.size()) {
        return caminho;
    }
    absoluto.resize(n);
    return windows::utf8(absoluto);
}

}  // namespace melkora::platform::arquivos
