// The database side of the Windows end-to-end tests on the embedded engine, run under Wine from
// the folder of a Firebird embedded runtime (fbclient.dll with its engine beside it): the file is
// created and read through that engine, so it is of the on-disk version the engine opens.
//   banco_embarcado criar ARQUIVO [SCRIPT...]  creates the file, then runs each script file
//   banco_embarcado script ARQUIVO SCRIPT...   runs each script file
//   banco_embarcado valor ARQUIVO SELECT       prints column V of the first row
//   banco_embarcado guarda ARQUIVO PASTA       attaches as the server guard, writes
//                                              PASTA\guarda.pronto, and detaches once
//                                              PASTA\guarda.fim exists (two minutes at most)
// Exit code 0, or 1 with the error on standard error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Arquivos.h"
#include "platform/firebird/Banco.h"
#include "platform/firebird/Criacao.h"
#include "support/GuardaConectado.h"

namespace fb = melkora::fb;

namespace {

void executarScripts(const std::string& banco, const std::vector<std::string>& scripts) {
    const fb::ParametrosConexao parametros;
    fb::Conexao conexao(fb::carregarCliente());
    conexao.conectar(banco, parametros);
    for (const auto& script : scripts) {
        const auto texto = melkora::platform::arquivos::lerArquivo(script);
        if (!texto) {
            throw std::runtime_error("não foi possível ler " + script);
        }
        fb::executarScript(conexao, *texto);
    }
    conexao.fechar();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> argumentos(argv + 1, argv + argc);
    if (argumentos.size() < 2) {
        std::fprintf(stderr, "uso: banco_embarcado criar|script|valor ARQUIVO ...\n");
        return 1;
    }
    const std::string& comando = argumentos[0];
    const std::string& banco = argumentos[1];
    const std::vector<std::string> resto(argumentos.begin() + 2, argumentos.end());
    try {
        if (comando == "criar") {
            fb::criarBanco(*fb::carregarCliente(), banco, fb::ParametrosConexao{});
            executarScripts(banco, resto);
        } else if (comando == "script") {
            executarScripts(banco, resto);
        } else if (comando == "valor" && resto.size() == 1) {
            fb::Conexao conexao(fb::carregarCliente());
            conexao.conectar(banco, fb::ParametrosConexao{});
            fb::Consulta consulta(conexao);
            consulta.sql(resto[0]);
            consulta.abrir();
            std::printf("%s\n", consulta.texto("V").c_str());
            consulta.fechar();
            conexao.fechar();
        } else if (comando == "guarda" && resto.size() == 1) {
            namespace arquivos = melkora::platform::arquivos;
            melkora::teste::GuardaConectado guarda(banco, "");
            arquivos::gravarArquivo(arquivos::juntar(resto[0], "guarda.pronto"), "");
            const auto fim = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (!arquivos::arquivoExiste(arquivos::juntar(resto[0], "guarda.fim")) &&
                   std::chrono::steady_clock::now() < fim) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        } else {
            std::fprintf(stderr, "comando desconhecido: %s\n", comando.c_str());
            return 1;
        }
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
    return 0;
}
