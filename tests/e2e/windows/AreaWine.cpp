/*
 * Runs Windows programs under Wine on a private X display and finds their windows there. AreaWine
 * starts the X server, the tray panel and the wineserver in that order, runs commands in an
 * environment tied to them, and searches the window snapshots of its TelaX11. InstalacaoWindows
 * lays out a temporary program folder, data folder and INI files, and starts the programs through
 * its AreaWine. CompilacaoWindows tells where the build is and what is lacking to run it.
 */
#include "AreaWine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace melkora::teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool NoPath(const std::string& programa) {
    std::stringstream pastas(std::getenv("PATH") ? std::getenv("PATH") : "");
    std::string pasta;
    while (std::getline(pastas, pasta, ':')) {
        // Asks for execute permission, so a plain file of that name does not count.
        if (::access((pasta + "/" + programa).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Changes only A to Z and leaves other bytes alone, so accented UTF-8 text stays intact whatever
// the locale.
std::string Minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return texto;
}

// A missing file reads as empty text. Binary mode keeps any "\r", which Caixas removes itself.
std::string Ler(const std::string& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::stringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

// INI files as the ERP writes them on Windows.
std::string Ini(const std::vector<std::string>& linhas) {
    // Every line gets its ending, the last one too: {"[A]", "b=1"} becomes "[A]\r\nb=1\r\n".
    std::string texto;
    for (const auto& linha : linhas) {
        texto += linha + "\r\n";
    }
    return texto;
}

}  // namespace

// An unset variable gives an empty folder, which faltando() reports, rather than an error here.
CompilacaoWindows CompilacaoWindows::doAmbiente() {
    const char* pasta = std::getenv("MELKORA_WINDOWS_BUILD");
    return {pasta != nullptr ? pasta : ""};
}

std::string CompilacaoWindows::prefixoWine() const {
    const char* prefixo = std::getenv("WINEPREFIX");
    // An empty WINEPREFIX counts as unset; the prefix then lives inside the build folder.
    return prefixo != nullptr && *prefixo != '\0' ? prefixo : pasta + "/wine";
}

// Returns a message about the first thing missing, or empty text when all is there. The folder is
// checked first, then the built files, then the tools on the PATH.
std::string CompilacaoWindows::faltando() const {
    if (pasta.empty()) {
        return "MELKORA_WINDOWS_BUILD não indica a compilação para Windows "
               "(scripts/testar-windows.sh a indica)";
    }
    for (const std::string& arquivo : {programa(), auxiliar(), bancoEmbarcado()}) {
        if (!fs::exists(arquivo)) {
            return "não compilado: " + arquivo;
        }
    }
    for (const char* programa : {"wine", "wineserver", "Xvfb", "trayer", "xdotool"}) {
        if (!NoPath(programa)) {
            return std::string(programa) + " não está instalado";
        }
    }
    return {};
}

// The X server comes first because everything after it needs a display. If a step throws, the
// destructor does not run; the members already set are released by their own destructors.
AreaWine::AreaWine(CompilacaoWindows compilacao) : compilacao_(std::move(compilacao)) {
    xvfb_ = ServidorXvfb::iniciar("1024x768x24");
    if (!xvfb_) {
        throw std::runtime_error("Xvfb não está instalado");
    }
    tela_ = std::make_unique<TelaX11>(display());
    tela_->pintarFundo(QColor(0x3a, 0x6e, 0x8f));

    // Along the top edge, as a panel's notification area.
    trayer_ = std::make_unique<Processo>(
        Processo::Opcoes{{"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                          "--height", "32", "--SetDockType", "true"},
                         AmbienteCom({"DISPLAY=" + display()})});
    // Waits for the panel before any Wine program starts, because iconeBandeja() finds icons only
    // below a visible trayer window.
    if (!tela_->esperar([](const JanelaX& j) { return j.classe == "trayer" && j.visivel; }, 10s)) {
        throw std::runtime_error("o trayer não apareceu");
    }

    // A session of this prefix that knows only this display: whatever ran before (and its
    // desktop process, bound to another display) goes first.
    Executar({"wineserver", "-k"}, ambiente({}), 30s);
    // "-f" keeps the server in the foreground, so this Processo is the server itself, and "-p"
    // keeps it running when no Wine program is left. Otherwise it would end between two commands
    // of a test.
    wineserver_ =
        std::make_unique<Processo>(Processo::Opcoes{{"wineserver", "-f", "-p"}, ambiente({})});
    // Wine writes system.reg when it sets up a prefix, so the slow wineboot runs only for a new
    // one.
    if (!fs::exists(compilacao_.prefixoWine() + "/system.reg") &&
        Executar({"wineboot", "--init"}, ambiente({}), 180s) != 0) {
        throw std::runtime_error("wineboot falhou em " + compilacao_.prefixoWine());
    }
}

AreaWine::~AreaWine() {
    // An exception leaving a destructor would end the test process, so a failed stop is swallowed
    // and the releases below still happen.
    try {
        Executar({"wineserver", "-k"}, ambiente({}), 30s);
    } catch (const std::exception&) {
        // Killed below with its group.
    }
    // Clients go before the display. In particular tela_ must close its connection while Xvfb
    // still runs, since Xlib ends the process when it loses its server.
    wineserver_.reset();
    trayer_.reset();
    tela_.reset();
    xvfb_.reset();
}

std::vector<std::string> AreaWine::ambiente(const std::vector<std::string>& extras) const {
    // The overrides disable mscoree and mshtml, so Wine does not stop to offer Mono or Gecko, and
    // winemenubuilder, so no menu entries reach the host. "-all" silences Wine's own debug
    // messages.
    std::vector<std::string> itens = {
        "DISPLAY=" + display(),
        "WINEPREFIX=" + compilacao_.prefixoWine(),
        "WINEARCH=win64",
        "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree=d;mshtml=d;winemenubuilder.exe=d",
    };
    itens.insert(itens.end(), extras.begin(), extras.end());
    return AmbienteCom(itens, {"MELKORA_", "WINE", "AUXILIAR_"});
}

// Hands the running program to the caller, unlike executar(), which waits for the end and checks
// the exit code.
std::unique_ptr<Processo> AreaWine::iniciar(const std::vector<std::string>& comando,
                                            const std::vector<std::string>& extras,
                                            const std::string& arquivoErros) const {
    std::vector<std::string> argumentos = {"wine"};
    argumentos.insert(argumentos.end(), comando.begin(), comando.end());
    return std::make_unique<Processo>(
        Processo::Opcoes{argumentos, ambiente(extras), "/dev/null", arquivoErros});
}

// For short commands: allows 60 seconds and returns the output. comando must not be empty, since
// the error message names its first item.
std::string AreaWine::executar(const std::vector<std::string>& comando) const {
    std::vector<std::string> argumentos = {"wine"};
    argumentos.insert(argumentos.end(), comando.begin(), comando.end());
    std::string saida;
    if (Executar(argumentos, ambiente({}), 60s, &saida) != 0) {
        throw std::runtime_error("falhou sob o Wine: " + comando.front());
    }
    return saida;
}

void AreaWine::xdotool(const std::vector<std::string>& argumentos) const {
    std::vector<std::string> comando = {"xdotool"};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    // xdotool is a native program, so it gets only the display and none of the Wine settings.
    if (Executar(comando, AmbienteCom({"DISPLAY=" + display()}), 20s) != 0) {
        throw std::runtime_error("xdotool falhou: " + argumentos.front());
    }
}

std::optional<JanelaX> AreaWine::iconeBandeja(std::chrono::milliseconds limite) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        // One snapshot serves both loops, so the panel's id and the ancestor lists belong to the
        // same walk of the tree.
        const auto janelas = tela_->janelas();
        for (const auto& painel : janelas) {
            if (painel.classe != "trayer" || !painel.visivel) {
                continue;
            }
            // Wine's desktop process owns the docked icons of every program.
            for (const auto& j : janelas) {
                // Searches the whole ancestor list, not just the parent, because an icon may sit
                // several windows below the panel.
                const bool noPainel = std::find(j.ancestrais.begin(), j.ancestrais.end(),
                                                painel.id) != j.ancestrais.end();
                // Windows under 8x8 pixels are passed over, so a 1x1 one is not taken for the
                // icon.
                if (noPainel && j.visivel && Minusculas(j.instancia) == "explorer.exe" &&
                    j.geometria.width() >= 8 && j.geometria.height() >= 8) {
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

// Finds a normal top-level window: a direct child of the root that is not override-redirect. The
// executable's name is compared without regard to case, the title exactly. Passing the id of a
// known window as exceto finds another one with the same title.
std::optional<JanelaX> AreaWine::janela(const std::string& executavel, const std::string& titulo,
                                        std::chrono::milliseconds limite,
                                        unsigned long exceto) const {
    const std::string nome = Minusculas(executavel);
    return tela_->esperar(
        [&](const JanelaX& j) {
            return j.visivel && j.ancestrais.empty() && !j.sobrepoe && j.id != exceto &&
                   Minusculas(j.instancia) == nome && j.titulo == titulo;
        },
        limite);
}

// Uses the same tests as janela() but requires override-redirect and ignores the title. A 50x20
// pop-up is refused, a 60x30 one accepted.
std::optional<JanelaX> AreaWine::menu(const std::string& executavel,
                                      std::chrono::milliseconds limite) const {
    const std::string nome = Minusculas(executavel);
    return tela_->esperar(
        [&](const JanelaX& j) {
            // Bigger than a tooltip.
            return j.visivel && j.ancestrais.empty() && j.sobrepoe &&
                   Minusculas(j.instancia) == nome && j.geometria.width() >= 60 &&
                   j.geometria.height() >= 30;
        },
        limite);
}

// Lists the visible windows, one per line, such as: 42 "Aviso" (a.exe, a.exe) 10,20 300x200 dentro
// de 7. The last number is the parent's id and is left out for top-level windows.
std::string AreaWine::descrever() const {
    std::string texto;
    for (const auto& j : tela_->janelas()) {
        if (!j.visivel) {
            continue;
        }
        texto += std::to_string(j.id) + " \"" + j.titulo + "\" (" + j.instancia + ", " + j.classe +
                 ") " + std::to_string(j.geometria.x()) + "," + std::to_string(j.geometria.y()) +
                 " " + std::to_string(j.geometria.width()) + "x" +
                 std::to_string(j.geometria.height()) + (j.sobrepoe ? " sobrepõe" : "") +
                 (j.ancestrais.empty() ? "" : " dentro de " + std::to_string(j.ancestrais[0])) +
                 "\n";
    }
    return texto;
}

// Prepares only the folders and the program. INI files, database client and update are added by
// the methods below, so each test chooses what exists.
InstalacaoWindows::InstalacaoWindows(const AreaWine& area) : area_(area) {
    raiz_.criarPasta("Programa");
    raiz_.criarPasta("Dados");
    raiz_.criarPasta("log");
    fs::copy_file(area_.compilacao().programa(), pastaPrograma() + "/melkoraAssistente.exe");
}

// Wine shows the host's root folder as drive Z:, so "/tmp/a" becomes "Z:\tmp\a". The path must be
// absolute.
std::string InstalacaoWindows::caminhoWindows(const std::string& caminho) {
    std::string windows = "Z:" + caminho;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

void InstalacaoWindows::escreverIniErp(const std::string& servidor) {
    // A leading "=" means that the rest is written as it stands: "=C:\x" gives "C:\x", while
    // "/tmp/x" is taken as a host path and gives "Z:\tmp\x".
    const std::string valor =
        servidor.rfind("=", 0) == 0 ? servidor.substr(1) : caminhoWindows(servidor);
    raiz_.escrever("Programa/melkoraempresa.ini", Ini({"[IniServidor]", "nomearquivo=" + valor}));
}

void InstalacaoWindows::escreverIniServidor() {
    // The server is left empty and the path ends with a backslash, because folder and file name
    // are separate entries.
    raiz_.escrever("Dados/servidor.ini",
                   Ini({"[Database]", "Servidor=", "path=" + caminhoWindows(pastaDados()) + "\\",
                        "name=MELKORA.FDB"}));
}

// Splits at the first colon and the last slash: "srv:/db/A.FDB" gives server "srv", path "/db/"
// with its final slash, and name "A.FDB". The text must contain both separators, in that order.
void InstalacaoWindows::escreverIniServidor(const std::string& stringConexao) {
    const auto doisPontos = stringConexao.find(':');
    const auto barra = stringConexao.find_last_of('/');
    raiz_.escrever("Dados/servidor.ini",
                   Ini({"[Database]", "Servidor=" + stringConexao.substr(0, doisPontos),
                        "path=" + stringConexao.substr(doisPontos + 1, barra - doisPontos),
                        "name=" + stringConexao.substr(barra + 1)}));
}

// Copies the folder's contents next to the program. Files of the same name are replaced, and
// others from an earlier client stay.
void InstalacaoWindows::instalarCliente(const std::string& pastaCliente) {
    fs::copy(pastaCliente, pastaPrograma(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void InstalacaoWindows::prepararAtualizacao(bool novaVersao) {
    raiz_.criarPasta("Update");
    const std::string programa = pastaPrograma() + "/melkoraAssistente.exe";
    const std::string copia = pastaAtualizacao() + "/melkoraAssistente.exe";
    fs::copy_file(programa, copia, fs::copy_options::overwrite_existing);
    // Both copies have the same contents; only the time tells them apart. It is set even when no
    // new version is wanted, because a fresh copy would otherwise carry the time of copying and
    // look newer.
    fs::last_write_time(copia, fs::last_write_time(programa) +
                                   (novaVersao ? std::chrono::hours(1) : std::chrono::hours(0)));
    fs::copy_file(area_.compilacao().auxiliar(), pastaAtualizacao() + "/melkoraAtualizador.exe",
                  fs::copy_options::overwrite_existing);
}

void InstalacaoWindows::removerIniErp() {
    // Does nothing if the file is already gone.
    fs::remove(pastaPrograma() + "/melkoraempresa.ini");
}

std::unique_ptr<Processo> InstalacaoWindows::iniciarErp() const {
    const std::string erp = pastaPrograma() + "/melkoraEmpresa.exe";
    // The helper program plays the ERP under its file name. It is copied only once, so a second
    // start leaves the existing file alone.
    if (!fs::exists(erp)) {
        fs::copy_file(area_.compilacao().auxiliar(), erp);
    }
    return area_.iniciar({erp}, {"AUXILIAR_ESPERAR=60000"});
}

std::unique_ptr<Processo> InstalacaoWindows::iniciarPrograma(
    const std::vector<std::string>& argumentos, const std::string& arquivoErros,
    const std::vector<std::string>& extras) const {
    std::vector<std::string> comando = {pastaPrograma() + "/melkoraAssistente.exe"};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    // The updater stand-in, when the program starts it, records what it got.
    std::vector<std::string> ambiente = {"MELKORA_LOG_DIR=" + caminhoWindows(raiz_ / "log"),
                                         "AUXILIAR_SAIDA=" + caminhoWindows(registroAtualizador())};
    ambiente.insert(ambiente.end(), extras.begin(), extras.end());
    return area_.iniciar(comando, ambiente, arquivoErros);
}

// Picks out the message boxes that the program wrote to its error file, in order and with their
// titles. Other lines are dropped, and a missing file gives an empty list.
std::vector<std::string> Caixas(const std::string& arquivoErros) {
    std::vector<std::string> caixas;
    std::stringstream linhas(Ler(arquivoErros));
    std::string linha;
    while (std::getline(linhas, linha)) {
        // getline removes only the "\n", so the "\r" of a Windows line ending would remain and
        // spoil comparisons.
        if (!linha.empty() && linha.back() == '\r') {
            linha.pop_back();
        }
        for (const char* titulo :
             {"Aviso do Sistema: ", "Aviso do sistema: ", "melkora Assistente: "}) {
            // Matches only at the start of the line. No title is the beginning of another, so a
            // line is added at most once.
            if (linha.rfind(titulo, 0) == 0) {
                caixas.push_back(linha);
            }
        }
    }
    return caixas;
}

}  // namespace melkora::teste
