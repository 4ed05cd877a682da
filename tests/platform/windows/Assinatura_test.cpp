#include "platform/Assinatura.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Auxiliar.h"
#include "app/Verificacao.h"
#include "platform/Arquivos.h"
#include "platform/Encerramento.h"
#include "platform/Http.h"
#include "platform/Registro.h"
#include "platform/Variaveis.h"
#include "support/PastaTemporaria.h"
#include "support/PlataformaFalsa.h"
#include "update/AssinaturaAtualizador.h"
#include "update/AutoAtualizacao.h"

namespace melkora::platform::assinatura {
namespace {

using namespace std::chrono_literals;

// The signed programs, their authority and the loopback servers come from the test script
// (tests/support/linux/ServidorTestesWindows.cpp signs them with osslsigncode).
using teste::Ambiente;
using teste::PorNome;

std::string Assinado(const std::string& nome) {
    return arquivos::juntar(Ambiente("MELKORA_TESTE_ASSINADOS"), nome);
}

// Wine's own functions are there only under Wine.
bool SobWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Obter(const std::string& url) {
    std::string corpo;
    http::obter(url, {}, [&](std::string_view pedaco) {
        corpo.append(pedaco);
        return true;
    });
    return corpo;
}

// The test authority in the current user's Root store, of this test's Wine prefix only, for as
// long as the object lives.
class RaizConfiavel {
public:
    explicit RaizConfiavel(const std::string& pem) {
        const auto texto = arquivos::lerArquivo(pem, 1 << 16);
        DWORD tamanho = 0;
        if (!texto || !::CryptStringToBinaryA(texto->c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr,
                                              &tamanho, nullptr, nullptr)) {
            throw std::runtime_error("autoridade de teste ilegível: " + pem);
        }
        std::vector<BYTE> der(tamanho);
        ::CryptStringToBinaryA(texto->c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &tamanho,
                               nullptr, nullptr);
        raiz_ = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER,
                                L"Root");
        if (raiz_ == nullptr ||
            !::CertAddEncodedCertificateToStore(raiz_, X509_ASN_ENCODING, der.data(), tamanho,
                                                CERT_STORE_ADD_REPLACE_EXISTING, &certificado_)) {
            throw std::runtime_error("a autoridade de teste não entrou no repositório Root");
        }
    }
    ~RaizConfiavel() {
        ::CertDeleteCertificateFromStore(certificado_);  // frees the context too
        ::CertCloseStore(raiz_, 0);
    }
    RaizConfiavel(const RaizConfiavel&) = delete;
    RaizConfiavel& operator=(const RaizConfiavel&) = delete;

private:
    HCERTSTORE raiz_ = nullptr;
    PCCERT_CONTEXT certificado_ = nullptr;
};

class AssinaturaWindows : public testing::Test {
protected:
    static void SetUpTestSuite() { raiz_ = new RaizConfiavel(Assinado("autoridade.pem")); }
    static void TearDownTestSuite() {
        delete raiz_;
        raiz_ = nullptr;
    }

    // The thumbprint as a person would paste it: lower case, in pairs with colons.
    static std::string ComDoisPontos(const std::string& impressao) {
        std::string r;
        for (std::size_t i = 0; i < impressao.size(); i += 2) {
            r += (i > 0 ? ":" : "") + impressao.substr(i, 2);
        }
        for (char& c : r) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return r;
    }

    static inline RaizConfiavel* raiz_ = nullptr;
};

// What Wine 8's WinVerifyTrust checks: that there is a signature, that the file's hash is the
// signed one, and that the certificates' signatures are good. It builds the chain but does not
// refuse one that ends in an authority nobody trusts, nor a certificate that is not for code:
// there only the signers setting tells them apart. Windows refuses both by itself.
TEST_F(AssinaturaWindows, WhatTheSystemsCheckAcceptsWithAndWithoutPinnedSigners) {
    const bool wine = SobWine();
    const std::string fabricante = Ambiente("MELKORA_TESTE_IMPRESSAO_FABRICANTE");
    const std::string estranho = Ambiente("MELKORA_TESTE_IMPRESSAO_ESTRANHO");
    struct Caso {
        const char* nome;
        std::string arquivo;
        std::string assinantes;
        bool aceito;
        std::string codigo;  // the check's answer, its start
        std::string assinante;
    };
    const Caso casos[] = {
        {"signed, trusted", "assinado.exe", "", true, "0x00000000", "Fabricante de Teste"},
        {"unsigned", "sem-assinatura.exe", "", false, "0x800B0100", ""},
        {"signed by an authority nobody trusts", "autoridade-estranha.exe", "", wine,
         wine ? "0x00000000" : "0x800B01", "Fabricante Estranho"},
        {"same, with the maker pinned", "autoridade-estranha.exe", fabricante, false,
         wine ? "0x00000000" : "0x800B01", "Fabricante Estranho"},
        {"one byte changed after signing", "alterado.exe", "", false, "0x80096010", ""},
        {"trusted, not in the pinned list", "assinado.exe", estranho, false, "0x00000000",
         "Fabricante de Teste"},
        {"pinned, pasted with colons among others", "assinado.exe",
         estranho + ", " + ComDoisPontos(fabricante), true, "0x00000000", "Fabricante de Teste"},
        {"a certificate that is not for code signing", "uso-servidor.exe", "", wine,
         wine ? "0x00000000" : "0x800B01", "Servidor de Teste"},
    };
    teste::PastaTemporaria pastaRegistro;
    std::vector<std::string> assinantes;
    {
        registro::Arquivo log(pastaRegistro.caminho(), registro::Nivel::Info);
        for (const Caso& caso : casos) {
            SCOPED_TRACE(caso.nome);
            const std::string arquivo = Assinado(caso.arquivo);
            const ResultadoCodigo r = verificarAssinaturaCodigo(arquivo);
            EXPECT_TRUE(r.motivo.starts_with(caso.codigo)) << r.motivo;
            if (caso.assinante.empty()) {
                EXPECT_EQ(r.assinante, "");
            } else {
                EXPECT_NE(r.assinante.find(caso.assinante), std::string::npos) << r.assinante;
                EXPECT_EQ(r.impressaoDigital.size(), 64u);
            }
            EXPECT_EQ(update::AtualizadorConfiavel(arquivo, caso.assinantes, true), caso.aceito);
            assinantes.push_back(r.assinante);
        }
        EXPECT_EQ(verificarAssinaturaCodigo(Assinado("assinado.exe")).impressaoDigital, fabricante);
        EXPECT_EQ(verificarAssinaturaCodigo(Assinado("autoridade-estranha.exe")).impressaoDigital,
                  estranho);
    }
    // One log line per file, naming the signer and its thumbprint, the answer and the outcome.
    const auto log =
        arquivos::lerArquivo(arquivos::juntar(pastaRegistro.caminho(), "melkoraAssistente.log"));
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("assinante \"" + assinantes[0] + "\" (SHA-256 " + fabricante +
                        "), 0x00000000 confiável, "),
              std::string::npos)
        << *log;
    EXPECT_NE(log->find("sem-assinatura.exe: assinante nenhum, 0x800B0100 TRUST_E_NOSIGNATURE"),
              std::string::npos)
        << *log;
    EXPECT_NE(log->find("recusado, assinante fora de AssinantesAtualizador"), std::string::npos)
        << *log;
    EXPECT_NE(log->find("ms (revogação só do cache local): aceito"), std::string::npos) << *log;
}

// The signer's revocation list lies on a server that never answers: the check reads the local
// cache only, so it neither asks the server nor waits for it.
TEST_F(AssinaturaWindows, RevocationNeverWaitsForTheNetwork) {
    const auto inicio = std::chrono::steady_clock::now();
    const ResultadoCodigo r = verificarAssinaturaCodigo(Assinado("assinado.exe"));
    EXPECT_TRUE(r.confiavel) << r.motivo;
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    EXPECT_EQ(Obter("http://" + Ambiente("MELKORA_TESTE_HOST_CRL") + "/_alvos"), "");
}

// The real download from the loopback site: a signed updater that Windows trusts is kept under
// its name with no ".sig" asked for, over https with no setting, over plain http (a site whose
// https fails) only with its signer pinned; any other is deleted before the download message,
// and the log says why.
TEST_F(AssinaturaWindows, ADownloadedUpdaterIsKeptOnlyWhenWindowsTrustsIt) {
    const std::string host = PorNome(Ambiente("MELKORA_TESTE_HOST"));
    const std::string soHttp = Ambiente("MELKORA_TESTE_HOST_SEM_TLS_ASSINADO");
    const std::string fabricante = Ambiente("MELKORA_TESTE_IMPRESSAO_FABRICANTE");
    struct Caso {
        const char* nome;
        std::string host;
        std::string assinantes;
        bool aceito;
        std::string motivo;  // in the log line of a refused file
    };
    const Caso casos[] = {
        {"signed, over https", host, "", true, ""},
        {"unsigned, over http", Ambiente("MELKORA_TESTE_HOST_SEM_TLS"), "", false,
         "0x800B0100 TRUST_E_NOSIGNATURE"},
        {"signed, over http only, no signer pinned", soHttp, "", false,
         "recusado, baixado por http:// e AssinantesAtualizador vazio"},
        {"signed, over http only, its signer pinned", soHttp, fabricante, true, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria pasta;
        teste::PastaTemporaria pastaRegistro;
        teste::PlataformaFalsa falsa;
        config::Ambiente ambiente;
        ambiente.configuracoes.hostSite = caso.host;
        ambiente.configuracoes.assinantesAtualizador = caso.assinantes;
        ambiente.configuracoes.certificadosCA = Ambiente("MELKORA_TESTE_CA");
        std::optional<registro::Arquivo> log(std::in_place, pastaRegistro.caminho(),
                                             registro::Nivel::Info);
        update::ContextoAtualizacao contexto;
        contexto.sPastaAtualizacao = pasta.criarPasta("Update");
        const std::string atualizador =
            arquivos::juntar(contexto.sPastaAtualizacao, "melkoraAtualizador.exe");

        if (caso.aceito) {
            EXPECT_NO_THROW(
                update::BaixarAtualizador(falsa.plataforma, ambiente.configuracoes, contexto));
            EXPECT_TRUE(falsa.ui.mensagens.empty());
            EXPECT_EQ(arquivos::lerArquivo(atualizador),
                      arquivos::lerArquivo(Assinado("assinado.exe")));
            EXPECT_EQ(arquivos::listarArquivos(contexto.sPastaAtualizacao),
                      std::vector<std::string>{"melkoraAtualizador.exe"});
        } else {
            std::vector<std::string> naMensagem;
            falsa.ui.aoMostrarMensagem = [&](const teste::MensagemMostrada&) {
                naMensagem = arquivos::listarArquivos(contexto.sPastaAtualizacao);
            };
            EXPECT_THROW(
                update::BaixarAtualizador(falsa.plataforma, ambiente.configuracoes, contexto),
                ProgramaEncerrado);
            ASSERT_EQ(falsa.ui.mensagens.size(), 1u);
            EXPECT_TRUE(falsa.ui.mensagens[0].texto.starts_with(
                "Não foi possível baixar o aplicativo para atualização inicial"));
            EXPECT_EQ(naMensagem, std::vector<std::string>{});
            EXPECT_EQ(arquivos::listarArquivos(contexto.sPastaAtualizacao),
                      std::vector<std::string>{});
        }
        log.reset();
        const auto linhas = arquivos::lerArquivo(
            arquivos::juntar(pastaRegistro.caminho(), "melkoraAssistente.log"));
        ASSERT_TRUE(linhas);
        EXPECT_NE(linhas->find(caso.aceito ? std::string(": aceito") : caso.motivo),
                  std::string::npos)
            << *linhas;
    }
    const std::string alvos = Obter("http://" + host + "/_alvos");
    EXPECT_NE(alvos.find("/melkoraAtualizador.exe\n"), std::string::npos) << alvos;
    EXPECT_EQ(alvos.find(".sig"), std::string::npos) << alvos;
}

// The self-check says what applies here: the signers setting, not the keys.
TEST(VerificacaoWindows, TheSelfCheckReportsTheSignersSetting) {
    const std::string impressao(64, 'A');
    const struct {
        std::string assinantes;
        app::EstadoItem estado;
        std::string detalhe;
    } casos[] = {
        {"", app::EstadoItem::Aviso,
         "AssinantesAtualizador vazio: qualquer assinante em que o Windows confia, só para um "
         "atualizador baixado por https://; por http:// nenhum seria aceito"},
        {"aa:" + impressao.substr(2), app::EstadoItem::Ok,
         "só o(s) assinante(s) de SHA-256 " + impressao},
        {impressao + ", 1234", app::EstadoItem::Aviso,
         "só o(s) assinante(s) de SHA-256 " + impressao +
             "; 1 item(ns) que não são impressão SHA-256 ignorado(s)"},
        {"1234", app::EstadoItem::Aviso,
         "1 item(ns), nenhum uma impressão SHA-256: nenhum atualizador baixado seria aceito"},
    };
    teste::PastaTemporaria pasta;
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.assinantes);
        config::Ambiente ambiente;
        ambiente.caminhoPrograma = arquivos::juntar(pasta.caminho(), "melkoraAssistente.exe");
        ambiente.configuracoes.assinantesAtualizador = caso.assinantes;
        ambiente.configuracoes.chavesAtualizador = "";
        const auto relatorio = app::VerificarInstalacao(ambiente, std::nullopt);
        std::map<std::string, app::ItemVerificacao> itens;
        for (const auto& item : relatorio.itens) {
            itens[item.item] = item;
        }
        ASSERT_EQ(itens.count("Assinantes do atualizador"), 1u);
        EXPECT_EQ(itens["Assinantes do atualizador"].estado, caso.estado);
        EXPECT_EQ(itens["Assinantes do atualizador"].detalhe, caso.detalhe);
        EXPECT_EQ(itens["Chaves do atualizador"].estado, app::EstadoItem::Ok);
        EXPECT_TRUE(itens["Chaves do atualizador"].detalhe.starts_with("não usadas neste sistema"));
    }
}

}  // namespace
}  // namespace melkora::platform::assinatura
