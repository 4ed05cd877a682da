#include "platform/firebird/Cliente.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/Biblioteca.h"
#include "platform/Texto.h"
#include "platform/Variaveis.h"
#include "platform/firebird/Banco.h"

namespace melkora::fb {

std::string caminhoBibliotecaCliente() {
    const auto definido = platform::variaveis::ler("MELKORA_FBCLIENT");
    return definido && !definido->empty() ? *definido : platform::nomeBibliotecaFirebird();
}

namespace {

// One line of the client's formatted message; isc_interprete writes without a limit, so its
// string arguments are cut to keep a line within the buffer.
constexpr std::size_t kTamanhoLinha = 8192;
constexpr std::size_t kMaiorArgumento = 1024;

std::vector<std::intptr_t> codigosDoStatus(const ISC_STATUS* vetor) {
    std::vector<std::intptr_t> codigos;
    for (int i = 0; i < ISC_STATUS_LENGTH && vetor[i] != isc_arg_end;) {
        switch (vetor[i]) {
            case isc_arg_gds:
                codigos.push_back(vetor[i + 1]);
                i += 2;
                break;
            case isc_arg_cstring:
                i += 3;
                break;
            default:
                i += 2;
                break;
        }
    }
    return codigos;
}

std::mutex& travaCliente() {
    static std::mutex trava;
    return trava;
}

// The process's client: made by the first load that succeeds (a failed load leaves it empty, so
// the next one tries again). Never destroyed with the other statics: released by the exit
// handler registered after the library was loaded, ahead of the library's own clean-up.
std::shared_ptr<Cliente>& clienteCarregado() {
    static auto* cliente = new std::shared_ptr<Cliente>();
    return *cliente;
}

void soltarCliente() {
    // Also when a connection still holds it: the process goes all the same.
    clienteCarregado()->encerrar();
    clienteCarregado().reset();
}

// $MELKORA_FBCLIENT when set, else the library the ERP's components would load.
std::shared_ptr<platform::Biblioteca> carregarBiblioteca() {
    const auto definido = platform::variaveis::ler("MELKORA_FBCLIENT");
    std::shared_ptr<platform::Biblioteca> biblioteca;
    try {
        biblioteca =
            definido && !definido->empty()
                ? std::make_shared<platform::Biblioteca>(*definido)
                : std::make_shared<platform::Biblioteca>(platform::carregarClienteFirebird());
    } catch (const platform::BibliotecaInutilizavel& erro) {
        // Found, so not "not found": the text names the file and what is wrong with it.
        throw erroCliente(std::string("Biblioteca cliente do Firebird inutilizável: ") +
                          erro.what());
    } catch (const std::runtime_error& erro) {
        throw erroCliente("Biblioteca cliente do Firebird não encontrada: " +
                          caminhoBibliotecaCliente() + ": " + erro.what());
    }
    return biblioteca;
}

}  // namespace

std::shared_ptr<Cliente> carregarCliente() {
    std::lock_guard trava(travaCliente());
    std::shared_ptr<Cliente>& carregado = clienteCarregado();
    if (!carregado) {
        const auto biblioteca = carregarBiblioteca();
        std::string arquivo = biblioteca->arquivo();
        if (arquivo.empty()) {
            arquivo = caminhoBibliotecaCliente();
        }
        // A library that is no usable client is unloaded again with `biblioteca`.
        auto cliente = std::make_shared<Cliente>(
            arquivo, [&biblioteca](const char* nome) { return biblioteca->simbolo(nome); });
        // The client's threads live on after the last call; it is never unloaded.
        biblioteca->manter();
        carregado = std::move(cliente);
        std::atexit(soltarCliente);
    }
    return carregado;
}

Cliente::Cliente(const std::string& arquivo, const ProcurarSimbolo& procurar) : arquivo_(arquivo) {
    auto ligar = [&](auto& funcao, const char* nome, bool exigida) {
        funcao = reinterpret_cast<std::remove_reference_t<decltype(funcao)>>(procurar(nome));
        if (funcao == nullptr && exigida) {
            throw erroCliente("Biblioteca cliente do Firebird inválida: " + arquivo + ": não tem " +
                              nome);
        }
    };
    ligar(attachDatabase, "isc_attach_database", true);
    ligar(detachDatabase, "isc_detach_database", true);
    ligar(startMultiple, "isc_start_multiple", true);
    ligar(commitRetaining, "isc_commit_retaining", true);
    ligar(commitTransaction, "isc_commit_transaction", true);
    ligar(rollbackTransaction, "isc_rollback_transaction", true);
    ligar(dsqlAllocateStatement, "isc_dsql_allocate_statement", true);
    ligar(dsqlPrepare, "isc_dsql_prepare", true);
    ligar(dsqlDescribe, "isc_dsql_describe", true);
    ligar(dsqlDescribeBind, "isc_dsql_describe_bind", true);
    ligar(dsqlExecute, "isc_dsql_execute", true);
    ligar(dsqlExecute2, "isc_dsql_execute2", true);
    ligar(dsqlFetch, "isc_dsql_fetch", true);
    ligar(dsqlFreeStatement, "isc_dsql_free_statement", true);
    ligar(dsqlSqlInfo, "isc_dsql_sql_info", true);
    ligar(openBlob2, "isc_open_blob2", true);
    ligar(getSegment, "isc_get_segment", true);
    ligar(closeBlob, "isc_close_blob", true);
    ligar(createDatabase, "isc_create_database", false);
    ligar(cancelOperation, "fb_cancel_operation", false);
    ligar(fbInterpret_, "fb_interpret", false);
    ligar(iscInterprete_, "isc_interprete", fbInterpret_ == nullptr);
    ligar(fbShutdown_, "fb_shutdown", false);

    decltype(&::isc_get_client_major_version) versaoPrincipal = nullptr;
    decltype(&::isc_get_client_version) versao = nullptr;
    ligar(versaoPrincipal, "isc_get_client_major_version", false);
    ligar(versao, "isc_get_client_version", false);
    if (versaoPrincipal != nullptr) {
        versaoPrincipal_ = versaoPrincipal();
    }
    if (versao != nullptr) {
        std::array<char, 512> texto{};
        versao(texto.data());
        versao_.assign(texto.data(), strnlen(texto.data(), texto.size() - 1));
    }
}

void Cliente::encerrar() noexcept {
    if (fbShutdown_ != nullptr) {
        fbShutdown_(0, fb_shutrsn_app_stopped);
    }
}

std::string Cliente::interpretar(const ISC_STATUS* vetor) const {
    std::string mensagem;
    std::vector<char> linha(kTamanhoLinha);
    // As the client's own formatting: one line per entry, each after the first led by "-".
    bool primeira = true;
    auto acrescentar = [&](long tamanho) {
        if (!primeira) {
            mensagem += "\n-";
        }
        primeira = false;
        mensagem.append(linha.data(),
                        strnlen(linha.data(), std::min<std::size_t>(tamanho, linha.size() - 1)));
    };
    if (fbInterpret_ != nullptr) {
        const ISC_STATUS* p = vetor;
        while (const ISC_LONG tamanho =
                   fbInterpret_(linha.data(), static_cast<unsigned>(linha.size()), &p)) {
            acrescentar(tamanho);
        }
        return mensagem;
    }
    // A copy whose strings are at most kMaiorArgumento long, each line then fits.
    std::vector<std::string> textos;
    textos.reserve(ISC_STATUS_LENGTH);
    std::array<ISC_STATUS, ISC_STATUS_LENGTH + 1> copia{};
    int j = 0;
    for (int i = 0; i < ISC_STATUS_LENGTH && vetor[i] != isc_arg_end;) {
        const ISC_STATUS tipo = vetor[i];
        if (tipo == isc_arg_cstring) {
            textos.emplace_back(reinterpret_cast<const char*>(vetor[i + 2]),
                                std::min<std::size_t>(vetor[i + 1], kMaiorArgumento));
            copia[j++] = isc_arg_string;
            copia[j++] = reinterpret_cast<ISC_STATUS>(textos.back().c_str());
            i += 3;
            continue;
        }
        copia[j++] = tipo;
        if (tipo == isc_arg_string || tipo == isc_arg_interpreted || tipo == isc_arg_sql_state) {
            const char* texto = reinterpret_cast<const char*>(vetor[i + 1]);
            textos.emplace_back(texto, strnlen(texto, kMaiorArgumento));
            copia[j++] = reinterpret_cast<ISC_STATUS>(textos.back().c_str());
        } else {
            copia[j++] = vetor[i + 1];
        }
        i += 2;
    }
    copia[j] = isc_arg_end;
    ISC_STATUS* p = copia.data();
    while (const ISC_LONG tamanho = iscInterprete_(linha.data(), &p)) {
        acrescentar(tamanho);
    }
    return mensagem;
}

Status::Status(Cliente& cliente) : cliente_(cliente) {}

Erro Status::erro() const {
    std::string mensagem = cliente_.interpretar(vetor_);
    while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == '\r')) {
        mensagem.pop_back();
    }
    return Erro(platform::texto::utf8OuCp1252(mensagem), codigosDoStatus(vetor_));
}

void Status::verificar() {
    if (falhou()) {
        throw erro();
    }
    limpar();
}

void Status::limpar() {
    vetor_[0] = isc_arg_gds;
    vetor_[1] = 0;
    vetor_[2] = isc_arg_end;
}

InformacoesCliente informacoesCliente(const Cliente& cliente) {
    return {cliente.arquivo(), cliente.versao(), static_cast<int>(sizeof(void*) * 8)};
}

Erro erroCliente(const std::string& mensagem) {
    return Erro(mensagem, {}, kClasseErroCliente);
}

}  // namespace melkora::fb
