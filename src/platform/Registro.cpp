#include "platform/Registro.h"

#include <mutex>

#include "platform/Arquivos.h"
#include "platform/SaidaRegistro.h"

namespace melkora::platform::registro {

namespace {

const char* const kNomeArquivo = "melkoraAssistente.log";

// The one open log of the process; a line is written whole under the lock, so that the
// signal thread and the GUI thread never mix their lines.
struct Global {
    std::mutex mutex;
    Arquivo::Estado* estado = nullptr;
};

Global& global() {
    static Global g;
    return g;
}

// One value can be megabytes long (an INI value, say): a line keeps its start and says how much
// it lost, so that a file passes its limit by one line at most.
constexpr std::size_t kLimiteLinha = 16 * 1024;

void acrescentarCortado(std::string& linha, std::string_view texto) {
    const std::size_t espaco = kLimiteLinha > linha.size() ? kLimiteLinha - linha.size() : 0;
    if (texto.size() <= espaco) {
        acrescentarTexto(linha, texto);
        return;
    }
    std::size_t corte = espaco;
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80) {
        --corte;  // not inside a UTF-8 character
    }
    acrescentarTexto(linha, texto.substr(0, corte));
    linha += " [... cortada: mais " + std::to_string(texto.size() - corte) + " bytes]";
}

bool criarPastas(const std::string& pasta) {
    if (pasta.empty() || arquivos::pastaExiste(pasta)) {
        return !pasta.empty();
    }
    const std::string pai = arquivos::pastaDe(pasta);
    if (!pai.empty() && pai != pasta) {
        criarPastas(pai);
    }
    return criarPastaRegistro(pasta);
}

}  // namespace

struct Arquivo::Estado {
    std::string caminho;
    Nivel nivel;
    std::uint64_t limite;
    SaidaRegistro saida{caminho};

    void escrever(const std::string& linha) {
        if (const auto tamanho = saida.tamanho(); tamanho && *tamanho + linha.size() > limite) {
            // Other processes may have seen the same size: the turn is decided again under the
            // lock, so that one of them turns the file and the others write the new one.
            const SaidaRegistro::Trava trava(caminho + ".lock");
            const auto agora = saida.tamanho();
            if (trava.obtida() && agora && *agora > 0 && *agora + linha.size() > limite) {
                saida.girarPara(caminho + ".1");
            }
        }
        saida.escrever(linha);
    }
};

void registrar(Nivel nivel, std::string_view texto) {
    Global& g = global();
    std::lock_guard trava(g.mutex);
    if (g.estado == nullptr || nivel > g.estado->nivel) {
        return;
    }
    std::string linha = carimbo() + " [" + idProcesso() + "] " + nomeNivel(nivel) + " ";
    acrescentarCortado(linha, texto);
    linha += fimDeLinha();
    g.estado->escrever(linha);
}

Arquivo::Arquivo(const std::string& pasta, Nivel nivel, std::uint64_t limite)
    : caminho_(arquivos::juntar(pasta, kNomeArquivo)),
      estado_(std::make_unique<Estado>(caminho_, nivel, limite)) {
    if (criarPastas(pasta)) {
        estado_->saida.abrir();
    }
    Global& g = global();
    std::lock_guard trava(g.mutex);
    g.estado = estado_.get();
}

Arquivo::~Arquivo() {
    Global& g = global();
    std::lock_guard trava(g.mutex);
    if (g.estado == estado_.get()) {
        g.estado = nullptr;
    }
}

bool Arquivo::aberto() const {
    return estado_->saida.aberta();
}

std::optional<Nivel> nivelDeTexto(std::string_view texto) {
    std::string minusculo;
    for (char c : texto) {
        minusculo += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::pair<const char*, Nivel> niveis[] = {{"erro", Nivel::Erro},
                                                    {"aviso", Nivel::Aviso},
                                                    {"info", Nivel::Info},
                                                    {"detalhe", Nivel::Detalhe}};
    for (const auto& [nome, nivel] : niveis) {
        if (minusculo == nome) {
            return nivel;
        }
    }
    return std::nullopt;
}

const char* nomeNivel(Nivel nivel) {
    switch (nivel) {
        case Nivel::Erro:
            return "ERRO";
        case Nivel::Aviso:
            return "AVISO";
        case Nivel::Info:
            return "INFO";
        case Nivel::Detalhe:
            return "DETALHE";
    }
    return "?";
}

void acrescentarTexto(std::string& linha, std::string_view texto) {
    for (char c : texto) {
        linha += (c == '\r' || c == '\n') ? ' ' : c;
    }
}

std::string milissegundosDesde(std::chrono::steady_clock::time_point inicio) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - inicio)
                              .count()) +
           " ms";
}

}  // namespace melkora::platform::registro
