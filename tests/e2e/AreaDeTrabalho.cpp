#include "AreaDeTrabalho.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/Arquivos.h"

namespace melkora::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The program's file time on the test desktop, and the zone the program runs in: 17:05:37
// UTC is 14:05:37 at UTC-3.
constexpr std::time_t kHoraPrograma = 1797267937;  // 2026-12-14 17:05:37 UTC
// POSIX counts this offset westwards, so a plain 3 means UTC-3; the angle brackets allow a sign
// and digits in the zone's name.
const char* const kFusoPrograma = "TZ=<-03>3";

// Looks for an executable of that name in each PATH folder; with PATH unset there is nothing to
// walk and the answer is false.
bool NoPath(const std::string& programa) {
    std::stringstream pastas(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string pasta;
    while (std::getline(pastas, pasta, ':')) {
        if (::access((pasta + "/" + programa).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Whether this system lets the test give the program a process namespace of its own.
bool NamespaceDisponivel() {
    // The static makes the probe run once per test process, and later calls reuse its answer.
    static const bool disponivel = [] {
        if (!NoPath("unshare")) {
            return false;
        }
        // Having unshare is not enough, since the system may forbid new namespaces. A non-zero
        // exit code, a timeout or a failed start all count as unavailable.
        try {
            return Executar({"unshare", "--pid", "--fork", "--mount-proc", "true"}, AmbienteCom({}),
                            10s) == 0;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return disponivel;
}

void CopiarComHora(const std::string& origem, const std::string& destino) {
    fs::copy_file(origem, destino, fs::copy_options::overwrite_existing);
    fs::permissions(destino, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    // Set last, because copying gives the destination a fresh modification time. Both copies of
    // the program must end up with the same one.
    fs::last_write_time(destino, std::chrono::file_clock::from_sys(
                                     std::chrono::system_clock::from_time_t(kHoraPrograma)));
}

void EscreverExecutavel(const std::string& caminho, const std::string& conteudo) {
    // The temporary stream closes at the end of this statement; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(caminho, std::ios::binary) << conteudo;
    fs::permissions(caminho, fs::perms::owner_all, fs::perm_options::add);
}

// A file that does not exist reads as an empty string, so abertos() returns an empty list before
// anything was opened.
std::string Ler(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::stringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

}  // namespace

std::string AreaDeTrabalho::faltando() {
    // unshare is not in this list, because iniciarComErp can do without it.
    for (const char* programa : {"Xvfb", "trayer", "xdotool", "sh"}) {
        if (!NoPath(programa)) {
            return std::string(programa) + " não está instalado";
        }
    }
    if (!fs::exists(MELKORA_PROGRAMA)) {
        return std::string("o programa não foi compilado: ") + MELKORA_PROGRAMA;
    }
    return {};
}

AreaDeTrabalho::AreaDeTrabalho(Opcoes opcoes) : opcoes_(opcoes), banco_(opcoes.modo) {
    // xvfb_ and tela_ are still null in this case, so display() and tela() must not be called on a
    // skipped test.
    if (::testing::Test::IsSkipped()) {
        return;  // no server: the test returns at once
    }
    banco_.executar(
        "insert into SIS_USUARIO (ID_USUARIO, NM_USUARIO, NM_ACESSO) values (1, 'Ana', "
        "'ana.souza')");
    erp_.configurarBanco(banco_.nome());

    // The built program, and its copy in the update folder with the same time: no update is
    // due. The installation's updater stand-in stays.
    CopiarComHora(MELKORA_PROGRAMA, programa());
    CopiarComHora(MELKORA_PROGRAMA, erp_.pastaAtualizacao() + "/melkoraAssistente");
    // A copy of sleep under the ERP's name makes the process's executable link point to
    // erpExecutavel(), which is how encerrarErp and the destructor find it.
    fs::copy_file("/bin/sleep", erpExecutavel());
    erp_.escreverNoPrograma("melkoraAssistente.conf", "[Assistente]\nUsuarioBanco=SYSDBA\n");

    const std::string bin = erp_.raiz.criarPasta("bin");
    // The script appends each argument as its own line: one call with a and b makes abertos()
    // return those two entries.
    EscreverExecutavel(bin + "/xdg-open",
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                           pasta("xdg-open.log") + "'; done\n");
    // The runtime folder has to be private to its owner, or Qt complains about its permissions.
    fs::permissions(erp_.raiz.criarPasta("runtime"), fs::perms::owner_all);

    // A laptop's screen: message boxes take their width from the screen's.
    xvfb_ = ServidorXvfb::iniciar("1280x800x24");
    if (!xvfb_) {
        throw std::runtime_error("Xvfb não está instalado");
    }
    tela_ = std::make_unique<TelaX11>(display());
    tela_->pintarFundo(QColor(0x3a, 0x6e, 0x8f));
    if (opcoes_.bandeja) {
        iniciarBandeja();
    }
}

void AreaDeTrabalho::iniciarBandeja() {
    // Along the top edge, as a panel's notification area.
    trayer_ = std::make_unique<Processo>(
        Processo::Opcoes{{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                          "--height", "32", "--SetDockType", "true"},
                         AmbienteCom({"DISPLAY=" + display()}),
                         "/dev/null",
                         pasta("trayer.err")});
    // Waiting for the panel lets a program started afterwards find a tray host from its first
    // moment.
    const auto painel =
        tela_->esperar([](const JanelaX& j) { return j.classe == "trayer" && j.visivel; }, 10s);
    // When this is thrown inside the constructor the destructor does not run, but the members
    // built so far are still destroyed, which ends trayer and Xvfb.
    if (!painel) {
        throw std::runtime_error("o trayer não apareceu");
    }
}

AreaDeTrabalho::~AreaDeTrabalho() {
    // Whatever the test left running goes before the display does.
    for (int pid : ProcessosDoExecutavel(erpExecutavel())) {
        ::kill(pid, SIGKILL);
    }
    for (int pid : ProcessosDoExecutavel(programa())) {
        ::kill(pid, SIGKILL);
    }
    trayer_.reset();
    tela_.reset();
}

std::string AreaDeTrabalho::programa() const {
    return erp_.pastaPrograma() + "/melkoraAssistente";
}

std::string AreaDeTrabalho::erpExecutavel() const {
    return erp_.pastaPrograma() + "/melkoraEmpresa.exe";
}

std::string AreaDeTrabalho::arquivoAviso() const {
    return erp_.pastaPrograma() + "/melkoraAssistenteMSG.txt";
}

std::vector<std::string> AreaDeTrabalho::abertos() const {
    return Linhas(Ler(pasta("xdg-open.log")));
}

std::vector<std::string> AreaDeTrabalho::ambiente() const {
    // The bin folder comes first in PATH so that the recording xdg-open is found before a real
    // one.
    std::vector<std::string> extras = {
        "DISPLAY=" + display(),
        "QT_QPA_PLATFORM=xcb",
        "PATH=" + pasta("bin") + ":" +
            (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        "XDG_RUNTIME_DIR=" + pasta("runtime"),
        "LC_ALL=C.UTF-8",
        kFusoPrograma,
        // The installation's loopback site publishes every ERP version.
        "MELKORA_HOST_SITE=" + erp_.site.host(),
        "MELKORA_DB_USER=SYSDBA",
        "MELKORA_LOG_DIR=" + pasta("log"),
    };
    if (opcoes_.modo == BancoTeste::Modo::Servidor) {
        extras.push_back("MELKORA_DB_PASSWORD=" + banco_.parametros().senha);
    }
    // Inherited variables with these prefixes are dropped so that the settings of whoever runs the
    // tests do not leak in; the extras are added after that filter and survive it.
    return AmbienteCom(extras, {"MELKORA_", "QT_", "XDG_", "LC_", "LANG", "TZ"});
}

std::unique_ptr<Processo> AreaDeTrabalho::iniciarComErp(
    const std::string& arquivoErros, const std::vector<std::string>& argumentos) {
    std::vector<std::string> comando;
    // The namespace applies to children only, hence --fork; --mount-proc gives them a /proc
    // listing just their own processes, and --kill-child ends them if unshare dies.
    if (NamespaceDisponivel()) {
        comando = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
    }
    // The second "sh" is $0 and the ERP path is $1. After the shift, "$@" is the program with its
    // arguments, so with {"1"} the shell runs the ERP in the background and then the program with
    // 1.
    const std::vector<std::string> resto = {
        "sh",      "-c", "erp=\"$1\"; shift; \"$erp\" infinity & \"$@\"", "sh", erpExecutavel(),
        programa()};
    comando.insert(comando.end(), resto.begin(), resto.end());
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return std::make_unique<Processo>(
        Processo::Opcoes{comando, ambiente(), pasta("programa.out"), arquivoErros});
}

std::unique_ptr<Processo> AreaDeTrabalho::iniciarPrograma(
    const std::string& arquivoErros, const std::vector<std::string>& argumentos) {
    std::vector<std::string> comando = {programa()};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return std::make_unique<Processo>(
        Processo::Opcoes{comando, ambiente(), pasta("programa.out"), arquivoErros});
}

void AreaDeTrabalho::encerrarErp() {
    const auto pids = ProcessosDoExecutavel(erpExecutavel());
    if (pids.empty()) {
        throw std::runtime_error("o ERP de teste não está em execução");
    }
    for (int pid : pids) {
        ::kill(pid, SIGTERM);
    }
}

void AreaDeTrabalho::encerrarTela() {
    // The clients of the display go before the server they are connected to.
    trayer_.reset();
    tela_.reset();
    xvfb_.reset();
}

void AreaDeTrabalho::xdotool(const std::vector<std::string>& argumentos) {
    std::vector<std::string> comando = {"xdotool"};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    // A run longer than 20 seconds already throws inside Executar, so only the exit code is left
    // to check.
    if (Executar(comando, AmbienteCom({"DISPLAY=" + display()}), 20s) != 0) {
        throw std::runtime_error("xdotool falhou: " + argumentos.front());
    }
}

std::optional<JanelaX> AreaDeTrabalho::iconeBandeja(std::chrono::milliseconds limite) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // The icon and its panel are matched within one snapshot of the windows, which a test on
        // single windows could not do. At least one look is taken, even with a limit of zero.
        const auto janelas = tela_->janelas();
        for (const auto& painel : janelas) {
            if (painel.classe != "trayer" || !painel.visivel) {
                continue;
            }
            for (const auto& j : janelas) {
                // An icon docked in the tray becomes a descendant of the panel's window, so the
                // panel's id must be among its ancestors.
                const bool noPainel = std::find(j.ancestrais.begin(), j.ancestrais.end(),
                                                painel.id) != j.ancestrais.end();
                if (noPainel && j.visivel && j.instancia == "melkoraAssistente") {
                    return j;
                }
            }
        }
        if (std::chrono::steady_clock::now() >= fim) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::optional<JanelaX> AreaDeTrabalho::janelaPrograma(const std::string& titulo,
                                                      std::chrono::milliseconds limite) const {
    return tela_->esperar(
        [&](const JanelaX& j) {
            // No ancestors means top-level; sobrepoe rules out menus and tooltips, and the
            // TApplication class marks the program's hidden window.
            return j.visivel && j.ancestrais.empty() && !j.sobrepoe &&
                   j.instancia == "melkoraAssistente" && j.classe != "TApplication" &&
                   j.titulo == titulo;
        },
        limite);
}

std::optional<JanelaX> AreaDeTrabalho::menuAberto(std::chrono::milliseconds limite) const {
    return tela_->esperar(
        [](const JanelaX& j) {
            // Qt gives the tray menu no pop-up type: an override-redirect top-level of the
            // program, bigger than a tooltip.
            return j.visivel && j.instancia == "melkoraAssistente" && j.sobrepoe &&
                   j.ancestrais.empty() && !j.temTipo("_NET_WM_WINDOW_TYPE_TOOLTIP") &&
                   j.geometria.width() >= 100 && j.geometria.height() >= 40;
        },
        limite);
}

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> linhas;
    std::stringstream fluxo(texto);
    std::string linha;
    // Text "a\r\n\r\nb\n" gives "a", "" and "b": blank lines are kept, and the final line end adds
    // no extra entry.
    while (std::getline(fluxo, linha)) {
        if (!linha.empty() && linha.back() == '\r') {
            linha.pop_back();
        }
        linhas.push_back(linha);
    }
    return linhas;
}

}  // namespace melkora::teste
