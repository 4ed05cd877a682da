// One watch tick, measured in parts: the process check with 1,000 processes in /proc, the
// flag-file test, and the membership test of the pending-operation watch against 10,000
// recorded ids; then whole ticks on a real embedded database. Prints medians.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/UnPrincipal.h"
#include "checks/PendenciasDepto.h"
#include "common/ConexaoLiberada.h"
#include "common/Processos.h"
#include "support/BancoTeste.h"
#include "support/InstalacaoErp.h"
#include "support/PlataformaFalsa.h"
#include "support/ProcessoAuxiliar.h"

using namespace melkora;
using Relogio = std::chrono::steady_clock;

namespace {

// CPU time of the whole process (the embedded engine's threads included): on a shared machine
// it is steadier than the wall clock, which the report gives beside it.
double CpuMs() {
    timespec agora{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &agora);
    return agora.tv_sec * 1e3 + agora.tv_nsec / 1e6;
}

struct Medida {
    double cpu;
    double parede;
};

Medida Mediana(int vezes, const std::function<void()>& medir) {
    std::vector<double> cpu;
    std::vector<double> parede;
    for (int i = 0; i < vezes; ++i) {
        const auto inicio = Relogio::now();
        const double inicioCpu = CpuMs();
        medir();
        cpu.push_back(CpuMs() - inicioCpu);
        parede.push_back(
            std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(parede.begin(), parede.end());
    return {cpu[vezes / 2], parede[vezes / 2]};
}

void Relatar(const char* rotulo, Medida medida) {
    std::printf("%-48s %9.3f ms CPU %9.3f ms wall\n", rotulo, medida.cpu, medida.parede);
}

int ContarProcessos() {
    int n = 0;
    for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
        const std::string nome = entrada.path().filename();
        n += std::all_of(nome.begin(), nome.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return n;
}

std::string Ids(int primeiro, int quantos) {
    std::string lista;
    for (int id = primeiro; id < primeiro + quantos; ++id) {
        lista += (lista.empty() ? "" : ";") + std::to_string(id);
    }
    return lista;
}

// The membership test of one tick: `linhas` rows from the database against the recorded text.
Medida Pertinencia(int registrados, int linhas, int primeiraLinha) {
    std::vector<std::string> resultado;
    for (int id = primeiraLinha; id < primeiraLinha + linhas; ++id) {
        resultado.push_back(std::to_string(id));
    }
    const std::string lista = Ids(1, registrados);
    return Mediana(11, [&] {
        std::string copia = lista;
        checks::OperacoesRegistradas registradas(copia);
        int novos = 0;
        for (const auto& id : resultado) {
            novos += registradas.registrarSeNova(id);
        }
    });
}

// The same with a plain substring search over the text, for comparison.
Medida PertinenciaPorTrecho(int registrados, int linhas, int primeiraLinha) {
    const std::string lista = Ids(1, registrados);
    return Mediana(3, [&] {
        std::string copia = lista;
        for (int id = primeiraLinha; id < primeiraLinha + linhas; ++id) {
            const std::string texto = std::to_string(id);
            if (copia.find(texto) == std::string::npos) {
                copia += ";" + texto;
            }
        }
    });
}

}  // namespace

int main() {
    teste::TravaProcessosErp trava;
    teste::InstalacaoErp erp;

    // Processes up to 1,000 in /proc, one of them the ERP stand-in.
    std::vector<std::unique_ptr<teste::ProcessoAuxiliar>> processos;
    processos.push_back(std::make_unique<teste::ProcessoAuxiliar>(
        teste::CopiarSleep(erp.raiz.criarPasta("bin"), "melkoraEmpresa4.exe"),
        std::vector<std::string>{"melkoraEmpresa4.exe", "3600"}));
    while (ContarProcessos() < 1000) {
        processos.push_back(std::make_unique<teste::ProcessoAuxiliar>(
            "/bin/sleep", std::vector<std::string>{"sleep", "3600"}));
    }
    std::printf("processes in /proc: %d\n\n", ContarProcessos());

    Relatar("process check, one scan",
            Mediana(21, [] { common::ProcessoEmExecucao("melkoraEmpresa.exe"); }));
    Relatar("process check of a tick (two scans)", Mediana(21, [] {
                if (!common::ProcessoEmExecucao("melkoraEmpresa.exe")) {
                    common::ProcessoEmExecucao("melkoraEmpresa4.exe");
                }
            }));

    erp.configurar("", erp.pastaServidor() + "/", "ERP.FDB");
    erp.raiz.escrever("Servidor/Conectado.txt", "CONECTADO\r\n");
    teste::PlataformaFalsa falsa;
    Relatar("flag-file test",
            Mediana(101, [&] { common::ConexaoLiberada(erp.pastaPrograma(), falsa.ui); }));

    std::printf("\nmembership test, recorded ids x rows of one tick:\n");
    for (int n : {1000, 10000, 100000}) {
        const std::string rotulo = "  " + std::to_string(n) + " x " + std::to_string(n);
        Relatar((rotulo + ", all rows new").c_str(), Pertinencia(n, n, n + 1));
        Relatar((rotulo + ", all rows known").c_str(), Pertinencia(n, n, 1));
    }
    Relatar("  10000 x 10000 new, by substring search", PertinenciaPorTrecho(10000, 10000, 10001));

    // Whole ticks: 10,000 pending operations recorded, none new.
    teste::BancoTeste banco;
    banco.script(
        "insert into SIS_USUARIO (ID_USUARIO, NM_ACESSO, ST_AVISAR_PEND_DEPTO) values (1, 'ana', "
        "'S');\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n"
        "execute block as declare i integer = 1; begin while (i <= 10000) do begin insert into "
        "MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (:i, 1); i = i + 1; end "
        "end;\n");
    erp.configurarBanco(banco.nome());
    app::TfrmPrincipal frm(falsa.plataforma, erp.ambiente({"1"}));
    frm.ConectarBancoDados(banco.nome());
    frm.it_iUsuario = 1;
    frm.it_sListaDepartamentoUsuario = "-344";
    frm.VerificarPendenciasDepto(true);
    std::printf("\n");
    Relatar("department watch, 10000 rows (embedded)",
            Mediana(11, [&] { frm.MonitorarPendenciasDepto(); }));
    Relatar("whole tick (embedded)", Mediana(11, [&] { frm.Timer1Timer(); }));
    return falsa.ui.mensagens1.empty() && !falsa.ui.encerrada ? 0 : 1;
}
