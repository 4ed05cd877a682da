#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace melkora::teste {

// Something under a file's name that is no regular file, and that every reader must take as a
// missing file: a named pipe no one writes to, links to devices, a socket, a folder.
struct ArquivoEspecial {
    std::string nome;
    std::function<void(const std::string& caminho)> criar;  // its folder must exist
};
const std::vector<ArquivoEspecial>& ArquivosIncomuns();

// Creates (or replaces) a sparse file of `tamanho` bytes that starts with `inicio`: as large as a
// test likes, at no cost in disk or time.
std::string EscreverEsparso(const std::string& caminho, const std::string& inicio,
                            std::uintmax_t tamanho);

// Bytes the calling thread has read so far (read() and kin), to tell how far a reader went.
std::uint64_t BytesLidosPelaThread();

// Runs `acao` and tells whether it blocked: when it still runs after a few seconds (a reader
// waiting for a writer of the named pipe at `caminho`), the pipe is opened for writing now and
// then until `acao` returns, which lets such a reader go on (it sees the end), so the test fails
// instead of hanging.
bool Bloqueou(const std::string& caminho, const std::function<void()>& acao);

}  // namespace melkora::teste
