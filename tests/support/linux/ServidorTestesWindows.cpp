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
#include "support/SitiosHttpTeste.h"

using namespace melkora::teste;

namespace {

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
    // The sites of the HTTP client's tests, the updater's site among them.
    SitiosHttpTeste sitios;
    ServidorHttpTeste semTlsAssinado;
    RotasTeste rotasSemTlsAssinado(semTlsAssinado);

    // The signers' revocation list lies on a server that never answers: a check that went
    // there would wait, and the request would show in its "/_alvos".
    ServidorHttpTeste crl;
    RotasTeste rotasCrl(crl);
    RespostaTeste semResposta;
    semResposta.modo = RespostaTeste::Modo::NuncaResponde;
    rotasCrl.fixar("/autoridade.crl", semResposta);
    std::unique_ptr<ProgramasAssinados> assinados;
    if (argc > 1) {
        assinados = std::make_unique<ProgramasAssinados>(
            argv[1], "http://" + crl.host() + "/autoridade.crl");
        // The site: its root answers (https is taken), the updater is the signed program; one
        // plain HTTP server serves an unsigned one, the other the signed one (over http only).
        sitios.rotas.fixar("/", RespostaTeste::comStatus(200, "site"));
        sitios.rotas.fixar(
            kCaminhoAtualizador,
            RespostaTeste::comStatus(200, LerTudo(assinados->pasta / "assinado.exe")));
        sitios.rotasSemTls.fixar(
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
              << "MELKORA_TESTE_HOST=" << sitios.principal.host() << "\n"
              << "MELKORA_TESTE_HOST_OUTRO_NOME=" << sitios.outroNome.host() << "\n"
              << "MELKORA_TESTE_HOST_PROPRIO=" << sitios.proprio.host() << "\n"
              << "MELKORA_TESTE_HOST_SEM_TLS=" << sitios.semTls.host() << "\n"
              << "MELKORA_TESTE_CA=" << sitios.autoridade.certificado() << "\n";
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
