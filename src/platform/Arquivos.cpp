/*
 * Builds bounded reads, path splitting and self-deleting new files on the primitives of `sistema`,
 * which do the actual disk work. A new file begins in the ArquivoNovo constructor: it joins folder
 * and name, and criarTemporario finds a free random name beside that path. Writes and the close
 * then record failure in one Estado, which the destructor consults to close and delete. Check the
 * result of fechar before using the file, and call manter before the object goes if the file must
 * stay.
 */
#include "platform/Arquivos.h"

#include <algorithm>
#include <random>
#include <utility>

#include "platform/ArquivosSistema.h"

namespace melkora::platform::arquivos {

namespace {

std::size_t ultimoSeparador(const std::string& caminho) {
    return caminho.find_last_of("/\\");
}

bool ehSeparador(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

namespace sistema {

AbertoProprio criarTemporario(const std::string& caminho, std::string& nomeTemporario, int& erro) {
    std::random_device aleatorio;
    const std::string nome = nomeDe(caminho);
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        // The folder part keeps its separator: "/a/b.txt" with the number 7 gives "/a/" +
        // ".b.txt.7.tmp". Staying in the same folder lets a later rename remain on one volume.
        nomeTemporario =
            caminho.substr(0, caminho.size() - nome.size()) + nomeArquivoNovo(nome, aleatorio());
        AbertoProprio aberto = criarExclusivo(nomeTemporario, erro);
        // Only a taken name is worth another draw; any other error would just repeat, so it goes
        // back at once with `erro` as set.
        if (aberto || erro != kErroNomeOcupado) {
            return aberto;
        }
    }
    erro = kErroNomeOcupado;
    return nullptr;
}

}  // namespace sistema

std::optional<std::string> lerArquivo(const std::string& caminho, std::size_t limite) {
    std::uint64_t tamanho = 0;
    const sistema::AbertoProprio aberto = sistema::abrirLeitura(caminho, tamanho);
    if (!aberto || tamanho > limite) {
        return std::nullopt;
    }
    std::string conteudo;
    conteudo.reserve(static_cast<std::size_t>(tamanho));
    static constexpr std::size_t kBloco = 65536;
    std::string bloco(kBloco, '\0');
    for (;;) {
        // One byte past the limit tells a file that grew, or one that reports no size (/proc).
        const std::size_t resta = limite - conteudo.size();
        // With a limit of 10, a 10-byte file is asked for 11 bytes, gives 10, then is asked for 1
        // and gives 0: accepted. An eleventh byte makes n exceed `resta` and the read is refused,
        // so `conteudo` never passes the limit and the subtraction above cannot wrap.
        const std::size_t pedido = resta < kBloco ? resta + 1 : kBloco;
        const long long n = sistema::ler(*aberto, bloco.data(), pedido);
        if (n == 0) {
            return conteudo;
        }
        if (n < 0 || static_cast<std::size_t>(n) > resta) {
            return std::nullopt;
        }
        conteudo.append(bloco.data(), static_cast<std::size_t>(n));
    }
}

std::optional<std::string> lerPrimeiraLinha(const std::string& caminho, std::size_t limite) {
    std::uint64_t tamanho = 0;
    const sistema::AbertoProprio aberto = sistema::abrirLeitura(caminho, tamanho);
    if (!aberto) {
        return std::nullopt;
    }
    std::string linha;
    char bloco[4096];
    // A limit of 0 reads nothing and gives an empty line, as an empty file does; nullopt is kept
    // for failures.
    while (linha.size() < limite) {
        const std::size_t pedido = std::min(sizeof bloco, limite - linha.size());
        const long long n = sistema::ler(*aberto, bloco, pedido);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            return std::nullopt;
        }
        const std::string_view lido(bloco, static_cast<std::size_t>(n));
        const std::size_t fim = lido.find_first_of("\r\n");
        // Without a line end `fim` is npos and substr takes the whole block, so a line may span
        // several reads.
        linha.append(lido.substr(0, fim));
        if (fim != std::string_view::npos) {
            break;
        }
    }
    return linha;
}

std::string pastaDe(const std::string& caminho) {
    const std::size_t p = ultimoSeparador(caminho);
    // Both "x" and "/x" give an empty folder, so the result cannot tell the root from no folder.
    return p == std::string::npos ? std::string{} : caminho.substr(0, p);
}

std::string nomeDe(const std::string& caminho) {
    const std::size_t p = ultimoSeparador(caminho);
    return p == std::string::npos ? caminho : caminho.substr(p + 1);
}

std::string juntar(const std::string& pasta, const std::string& nome) {
    if (!pasta.empty() && ehSeparador(pasta.back())) {
        return pasta + nome;
    }
    return pasta + sistema::kSeparador + nome;
}

std::string nomeArquivoNovo(std::string_view nome, unsigned numero) {
    return "." + std::string(nome) + "." + std::to_string(numero) + ".tmp";
}

bool ehNomeArquivoNovo(std::string_view arquivo, std::string_view nome) {
    const std::string_view fim = ".tmp";
    const std::size_t prefixo = nome.size() + 2;  // "." + nome + "."
    // The length test comes first because it makes the indexing below valid and leaves at least
    // one digit. For the name "a", ".a.7.tmp" has 8 characters, more than 3 + 4, and the number is
    // the one character at 3.
    if (arquivo.size() <= prefixo + fim.size() || arquivo[0] != '.' ||
        arquivo.substr(1, nome.size()) != nome || arquivo[prefixo - 1] != '.' ||
        !arquivo.ends_with(fim)) {
        return false;
    }
    const std::string_view numero = arquivo.substr(prefixo, arquivo.size() - prefixo - fim.size());
    // Ten digits hold the largest 32-bit number, 4294967295.
    return numero.size() <= 10 && numero.find_first_not_of("0123456789") == std::string_view::npos;
}

struct ArquivoNovo::Estado {
    std::string caminho;
    sistema::AbertoProprio aberto;
    bool falhou = false;
    bool manter = false;
};

ArquivoNovo::ArquivoNovo(const std::string& pasta, const std::string& nome) {
    const std::string pretendido = juntar(pasta, nome);
    std::string caminho;
    int erro = 0;
    sistema::AbertoProprio aberto = sistema::criarTemporario(pretendido, caminho, erro);
    if (!aberto) {
        sistema::falhar(erro, "Não foi possível criar o arquivo " + pretendido);
    }
    estado_ = std::make_unique<Estado>(Estado{std::move(caminho), std::move(aberto)});
}

ArquivoNovo::~ArquivoNovo() {
    // A moved-from object has no Estado: it owns no file, and its other methods must not be
    // called.
    if (!estado_) {
        return;
    }
    if (estado_->aberto) {
        // Closed before the deletion, since Windows can refuse to delete an open file. `aberto`
        // stays set after fechar(), so sistema::fechar is then called a second time here.
        sistema::fechar(*estado_->aberto);
    }
    if (!estado_->manter) {
        apagarArquivo(estado_->caminho);
    }
}

ArquivoNovo::ArquivoNovo(ArquivoNovo&& outro) noexcept = default;

const std::string& ArquivoNovo::caminho() const {
    return estado_->caminho;
}

bool ArquivoNovo::escrever(std::string_view dados) {
    // After one failure nothing more is written, so later pieces cannot land behind a gap.
    if (estado_->falhou || !estado_->aberto || !sistema::escrever(*estado_->aberto, dados)) {
        estado_->falhou = true;
    }
    return !estado_->falhou;
}

bool ArquivoNovo::fechar() {
    // A failed close counts as a failed write, and an earlier write failure still gives false when
    // the close succeeds.
    if (estado_->aberto && !sistema::fechar(*estado_->aberto)) {
        estado_->falhou = true;
    }
    return !estado_->falhou;
}

void ArquivoNovo::manter() {
    estado_->manter = true;
}

}  // namespace melkora::platform::arquivos
