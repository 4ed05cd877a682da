// The loopback HTTP(S) servers of the Windows tests, which run under Wine and cannot start a
// Linux program themselves: the test script starts this one, reads the lines it prints
// ("NAME=value", then "pronto") into the tests' environment, and closes its standard input
// when the tests are over. Given a Windows program file, it also signs copies of it with
// osslsigncode for the Authenticode tests, and its site serves the signed one as the updater.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/CertificadosTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ProxyTcp.h"
#include "support/ServidorHttpTeste.h"

using namespace melkora::teste;

namespace {

// The request as the server read it, for the tests to look at.
RespostaTeste eco(const RequisicaoRecebida& r) {
    std::string corpo = r.metodo + " " + r.alvo + " " + r.versao + "\n";
    for (const auto& [nome, valor] : r.cabecalhos) {
        corpo += nome + ": " + valor + "\n";
    }
    return RespostaTeste::comStatus(200, corpo);
}

// The routes of one server. Besides the fixed ones: "/eco..." answers with the request,
// "/_alvos" with the targets asked for so far, one a line. (The server's own record cannot be
// read from inside its handler.)
class Rotas {
public:
    // The state lives as long as the server's handler, which may outlive this object.
    explicit Rotas(ServidorHttpTeste& servidor) : estado_(std::make_shared<Estado>()) {
        servidor.responderPadrao(
            [estado = estado_](const RequisicaoRecebida& r) { return estado->responder(r); });
    }
    void fixar(const std::string& alvo, RespostaTeste resposta) {
        std::lock_guard t(estado_->trava);
        estado_->fixas[alvo] = std::move(resposta);
    }

private:
    struct Estado {
        std::mutex trava;
        std::map<std::string, RespostaTeste> fixas;
        std::vector<std::string> alvos;

        RespostaTeste responder(const RequisicaoRecebida& r) {
            std::lock_guard t(trava);
            if (r.alvo == "/_alvos") {
                std::string corpo;
                for (const auto& alvo : alvos) {
                    corpo += alvo + "\n";
                }
                return RespostaTeste::comStatus(200, corpo);
            }
            alvos.push_back(r.alvo);
            if (auto fixa = fixas.find(r.alvo); fixa != fixas.end()) {
                return fixa->second;
            }
            if (r.alvo.starts_with("/eco")) {
                return eco(r);
            }
            return RespostaTeste::comStatus(404, "não encontrado");
        }
    };
    std::shared_ptr<Estado> estado_;
};

const std::string kCaminhoAtualizador =
    "/update/Atualizacao/melkora%20Vuzuvov/melkoraAtualizador.exe";

// Runs a program and waits for it; its output goes to our standard error, away from the lines
// the script reads.
void executar(const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    for (const auto& a : argumentos) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int estado = 0;
    if (pid < 0 || ::waitpid(pid, &estado, 0) != pid || !WIFEXITED(estado) ||
        WEXITSTATUS(estado) != 0) {
        throw std::runtime_error(argumentos[0] + " falhou");
    }
}

// Copies of a Windows program for the Authenticode tests, in a folder of their own, signed by
// certificates of two test authorities made here; only the first authority's certificate is
// put in the folder, for the tests to trust in their Wine prefix.
struct ProgramasAssinados {
    ProgramasAssinados(const std::string& programa, const std::string& urlCrl) {
        const std::string original = LerTudo(programa);
        if (original.size() < 4096) {
            throw std::runtime_error("programa para assinar ilegível: " + programa);
        }
        pasta.escrever("sem-assinatura.exe", original);
        executar({"cp", confiavel.certificado(), pasta / "autoridade.pem"});
        const CertificadoAssinante fabricanteCert =
            confiavel.emitirAssinante("Fabricante de Teste", "codeSigning", urlCrl);
        const CertificadoAssinante estranhoCert =
            estranha.emitirAssinante("Fabricante Estranho", "codeSigning");
        const CertificadoAssinante servidorCert =
            confiavel.emitirAssinante("Servidor de Teste", "serverAuth");
        assinar(programa, fabricanteCert, "assinado.exe");
        assinar(programa, estranhoCert, "autoridade-estranha.exe");
        assinar(programa, servidorCert, "uso-servidor.exe");
        // One byte of the program's code, after signing.
        std::string alterado = LerTudo(pasta / "assinado.exe");
        alterado[original.size() / 2] ^= 0x01;
        pasta.escrever("alterado.exe", alterado);
        fabricante = fabricanteCert.impressaoDigital;
        estranho = estranhoCert.impressaoDigital;
    }

    void assinar(const std::string& programa, const CertificadoAssinante& assinante,
                 const std::string& nome) {
        executar({"osslsigncode", "sign", "-certs", assinante.certificado, "-key", assinante.chave,
                  "-h", "sha256", "-n", "melkoraAtualizador", "-in", programa, "-out",
                  pasta / nome});
    }

    AutoridadeTeste confiavel{true, "melkora CA de assinatura de teste"};
    AutoridadeTeste estranha{true, "CA estranha de teste"};
    PastaTemporaria pasta;
    std::string fabricante;
    std::string estranho;
};

}  // namespace

int main(int argc, char** argv) {
    AutoridadeTeste autoridade;
    ServidorHttpTeste principal(autoridade.emitir("IP:127.0.0.1,DNS:localhost"));
    ServidorHttpTeste outroNome(autoridade.emitir("DNS:outro.exemplo"));
    // Its name is right: only the check of the chain against the test authority refuses it.
    ServidorHttpTeste proprio(autoridade.autoAssinado("IP:127.0.0.1,DNS:localhost"));
    ServidorHttpTeste semTls;
    ServidorHttpTeste semTlsAssinado;
    Rotas rotas(principal);
    Rotas rotasOutroNome(outroNome);
    Rotas rotasProprio(proprio);
    Rotas rotasSemTls(semTls);
    Rotas rotasSemTlsAssinado(semTlsAssinado);
    for (Rotas* r : {&rotas, &rotasOutroNome, &rotasProprio, &rotasSemTls}) {
        r->fixar("/ok", RespostaTeste::comStatus(200, "corpo do arquivo"));
    }
    rotas.fixar("/404", RespostaTeste::comStatus(404, "página de erro"));
    rotas.fixar("/500", RespostaTeste::comStatus(500, "erro interno"));
    for (const int status : {301, 302, 303, 307, 308}) {
        rotas.fixar("/" + std::to_string(status),
                    RespostaTeste::redirecionar("/destino-redirecionado", status));
    }
    RespostaTeste lento = RespostaTeste::comStatus(200, "abcdef");
    lento.modo = RespostaTeste::Modo::AosPoucos;
    lento.intervalo = std::chrono::milliseconds(400);
    rotas.fixar("/lento", lento);
    RespostaTeste cortado = RespostaTeste::comStatus(200, "metade");
    cortado.modo = RespostaTeste::Modo::CorpoCortado;
    rotas.fixar("/cortado", cortado);
    RespostaTeste mudo;
    mudo.modo = RespostaTeste::Modo::NuncaResponde;
    rotas.fixar("/mudo", mudo);
    rotas.fixar("/grande", RespostaTeste::comStatus(200, std::string(5000, 'x')));
    rotas.fixar("/vazio", RespostaTeste::comStatus(200, ""));
    rotas.fixar("/204", RespostaTeste::comStatus(204, ""));
    std::string binario(300000, '\0');
    for (std::size_t i = 0; i < binario.size(); ++i) {
        binario[i] = static_cast<char>(i * 7 % 256);
    }
    rotas.fixar("/binario", RespostaTeste::comStatus(200, binario));

    // The signers' revocation list lies on a server that never answers: a check that went
    // there would wait, and the request would show in its "/_alvos".
    ServidorHttpTeste crl;
    Rotas rotasCrl(crl);
    RespostaTeste semResposta;
    semResposta.modo = RespostaTeste::Modo::NuncaResponde;
    rotasCrl.fixar("/autoridade.crl", semResposta);
    std::unique_ptr<ProgramasAssinados> assinados;
    if (argc > 1) {
        assinados = std::make_unique<ProgramasAssinados>(
            argv[1], "http://" + crl.host() + "/autoridade.crl");
        // The site: its root answers (https is taken), the updater is the signed program; one
        // plain HTTP server serves an unsigned one, the other the signed one (over http only).
        rotas.fixar("/", RespostaTeste::comStatus(200, "site"));
        rotas.fixar(kCaminhoAtualizador,
                    RespostaTeste::comStatus(200, LerTudo(assinados->pasta / "assinado.exe")));
        rotasSemTls.fixar(
            kCaminhoAtualizador,
            RespostaTeste::comStatus(200, LerTudo(assinados->pasta / "sem-assinatura.exe")));
        rotasSemTlsAssinado.fixar(
            kCaminhoAtualizador,
            RespostaTeste::comStatus(200, LerTudo(assinados->pasta / "assinado.exe")));
    }

    // A relay to the Firebird server on 127.0.0.1:3050, which any request to its control server
    // freezes for good: a server that stops answering while its link stays up.
    ProxyTcp releFirebird(3050);
    ServidorHttpTeste controleRele;
    controleRele.responderPadrao([&releFirebird](const RequisicaoRecebida&) {
        releFirebird.congelar();
        return RespostaTeste::comStatus(200, "congelado");
    });

    std::cout << "MELKORA_TESTE_RELE_FIREBIRD=" << releFirebird.porta() << "\n"
              << "MELKORA_TESTE_CONGELAR_RELE=" << controleRele.host() << "\n"
              << "MELKORA_TESTE_HOST=" << principal.host() << "\n"
              << "MELKORA_TESTE_HOST_OUTRO_NOME=" << outroNome.host() << "\n"
              << "MELKORA_TESTE_HOST_PROPRIO=" << proprio.host() << "\n"
              << "MELKORA_TESTE_HOST_SEM_TLS=" << semTls.host() << "\n"
              << "MELKORA_TESTE_CA=" << autoridade.certificado() << "\n";
    if (assinados) {
        std::cout << "MELKORA_TESTE_ASSINADOS=" << assinados->pasta.caminho() << "\n"
                  << "MELKORA_TESTE_IMPRESSAO_FABRICANTE=" << assinados->fabricante << "\n"
                  << "MELKORA_TESTE_IMPRESSAO_ESTRANHO=" << assinados->estranho << "\n"
                  << "MELKORA_TESTE_HOST_CRL=" << crl.host() << "\n"
                  << "MELKORA_TESTE_HOST_SEM_TLS_ASSINADO=" << semTlsAssinado.host() << "\n";
    }
    std::cout << "pronto" << std::endl;

    // Until the script closes our input (or goes away); an hour at most.
    ::alarm(3600);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
