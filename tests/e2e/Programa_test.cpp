#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AreaDeTrabalho.h"
#include "checks/Aviso.h"
#include "support/GuardaConectado.h"
#include "support/ProxyTcp.h"

namespace melkora::teste {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The program runs under C.UTF-8 (short date "%m/%d/%y") at UTC-3, where its file time is
// 14:05:37 on 14 December 2026.
const std::string kVersao = "Versão: 12/14/26 14:05";

std::string Artefato(const std::string& nome) {
    const std::string pasta = MELKORA_BINARY_DIR "/artefatos";
    fs::create_directories(pasta);
    return pasta + "/" + nome;
}

std::string Ler(const std::string& caminho) {
    return EsperarTexto(caminho, "", 0ms);
}

// The lines that the program wrote for message boxes ("title: text"), among Qt's own output.
std::vector<std::string> Caixas(const std::string& erros) {
    std::vector<std::string> caixas;
    for (const auto& linha : Linhas(Ler(erros))) {
        for (const char* titulo :
             {"Aviso do Sistema: ", "Aviso do sistema: ", "melkora Assistente: "}) {
            if (linha.rfind(titulo, 0) == 0) {
                caixas.push_back(linha);
            }
        }
    }
    return caixas;
}

// The notice file's items: each ends with CR LF.
std::vector<std::string> ItensAviso(const std::string& conteudo) {
    std::vector<std::string> itens;
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = conteudo.find("\r\n", inicio)) != std::string::npos;
         inicio = fim + 2) {
        itens.push_back(conteudo.substr(inicio, fim - inicio));
    }
    return itens;
}

// For failure messages: the visible windows.
std::string DescreverJanelas(const TelaX11& tela) {
    std::string texto;
    for (const auto& j : tela.janelas()) {
        if (!j.visivel) {
            continue;
        }
        texto += std::to_string(j.id) + " \"" + j.titulo + "\" (" + j.instancia + ", " + j.classe +
                 ") " + std::to_string(j.geometria.x()) + "," + std::to_string(j.geometria.y()) +
                 " " + std::to_string(j.geometria.width()) + "x" +
                 std::to_string(j.geometria.height()) + (j.sobrepoe ? " sobrepõe" : "");
        for (const auto& tipo : j.tipos) {
            texto += " " + tipo;
        }
        texto += "\n";
    }
    return texto;
}

QPoint Centro(const QRect& r) {
    return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// The About window drawn by this test binary on the same display, with the given version line.
struct ReferenciaSobre {
    QImage imagem;
    QRect rotuloVersao;
};

ReferenciaSobre DesenharSobre(AreaDeTrabalho& area, const std::string& versao) {
    const std::string arquivo = area.pasta("referencia.png");
    std::string saida;
    const int codigo =
        Executar({"/proc/self/exe", "--desenhar-sobre", versao, arquivo},
                 AmbienteCom({"DISPLAY=" + area.display(), "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8",
                              "XDG_RUNTIME_DIR=" + area.pasta("runtime")},
                             {"QT_", "LC_", "LANG"}),
                 30s, &saida);
    if (codigo != 0) {
        throw std::runtime_error("a referência da janela Sobre não foi desenhada");
    }
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    if (std::sscanf(saida.c_str(), "%d %d %d %d", &x, &y, &w, &h) != 4) {
        throw std::runtime_error("geometria da referência ilegível: " + saida);
    }
    return {QImage(QString::fromStdString(arquivo)).convertToFormat(QImage::Format_RGB32),
            QRect(x, y, w, h)};
}

// What the user sees of a window once it has been painted: two equal captures in a row.
QImage CapturaEstavel(TelaX11& tela, const QRect& area) {
    QImage anterior = tela.capturar(area);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(100ms);
        QImage atual = tela.capturar(area);
        if (atual == anterior) {
            return atual;
        }
        anterior = std::move(atual);
    }
    return anterior;
}

// Share of the pixels that are clearly the icon's blue.
double ParteAzul(const QImage& imagem) {
    int azuis = 0;
    for (int y = 0; y < imagem.height(); ++y) {
        for (int x = 0; x < imagem.width(); ++x) {
            const QColor c = imagem.pixelColor(x, y);
            azuis += (c.blue() > 150 && c.red() < 90 && c.green() < 150) ? 1 : 0;
        }
    }
    return imagem.width() * imagem.height() > 0
               ? static_cast<double>(azuis) / (imagem.width() * imagem.height())
               : 0;
}

#define MONTAR_AREA(variavel, ...)                                              \
    if (const std::string falta = AreaDeTrabalho::faltando(); !falta.empty()) { \
        GTEST_SKIP() << falta;                                                  \
    }                                                                           \
    AreaDeTrabalho variavel(__VA_ARGS__);                                       \
    if (IsSkipped()) {                                                          \
        return;                                                                 \
    }

class Programa : public ::testing::Test {
protected:
    // Right-clicks the icon near its lower edge, so that the menu opens below the panel.
    JanelaX AbrirMenu(AreaDeTrabalho& area, const JanelaX& icone) {
        const QPoint ponto(Centro(icone.geometria).x(), icone.geometria.bottom() - 1);
        area.xdotool({"mousemove", "--sync", std::to_string(ponto.x()), std::to_string(ponto.y()),
                      "click", "3"});
        auto menu = area.menuAberto(10s);
        if (!menu) {
            throw std::runtime_error("o menu do ícone não abriu; janelas:\n" +
                                     DescreverJanelas(area.tela()));
        }
        return *menu;
    }
};

TEST_F(Programa, TrayIconMenuAboutWindowAndExit) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);

    const auto icone = area.iconeBandeja(60s);
    ASSERT_TRUE(icone) << Ler(erros);
    EXPECT_GE(icone->geometria.width(), 16);
    EXPECT_GE(icone->geometria.height(), 16);
    // The program's own picture, not an empty slot.
    EXPECT_GT(ParteAzul(CapturaEstavel(area.tela(), icone->geometria)), 0.3);

    const JanelaX menu = AbrirMenu(area, *icone);
    EXPECT_GE(menu.geometria.width(), 100);
    const QRect painel =
        area.tela().esperar([](const JanelaX& j) { return j.classe == "trayer"; }, 1s)->geometria;
    const QRect quadro = painel.united(menu.geometria).adjusted(-40, -4, 12, 16);
    EXPECT_TRUE(CapturaEstavel(area.tela(), quadro)
                    .save(QString::fromStdString(Artefato("bandeja-menu.png"))));

    area.xdotool({"key", "a"});  // "&Abrir melkora Assistente"
    const auto sobre = area.janelaPrograma("melkora Assistente", 10s);
    ASSERT_TRUE(sobre) << Ler(erros);
    EXPECT_EQ(sobre->geometria.size(), QSize(490, 208));
    const QImage tela = CapturaEstavel(area.tela(), sobre->geometria);
    EXPECT_TRUE(tela.save(QString::fromStdString(Artefato("sobre.png"))));

    // The version line on screen is the one expected, drawn as the window draws it; a line one
    // minute off would look different.
    const ReferenciaSobre certa = DesenharSobre(area, kVersao);
    const ReferenciaSobre errada = DesenharSobre(area, "Versão: 12/14/26 14:06");
    ASSERT_FALSE(certa.rotuloVersao.isEmpty());
    EXPECT_NE(certa.imagem.copy(certa.rotuloVersao), errada.imagem.copy(errada.rotuloVersao));
    EXPECT_EQ(tela.copy(certa.rotuloVersao), certa.imagem.copy(certa.rotuloVersao));

    // "&Minimizar" hides the window.
    const QPoint botao = sobre->geometria.topLeft() + QPoint(470, 188);
    area.xdotool({"mousemove", "--sync", std::to_string(botao.x()), std::to_string(botao.y()),
                  "click", "1"});
    const unsigned long primeira = sobre->id;
    EXPECT_TRUE(area.tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == primeira && j.visivel; }, 5s));

    // A second opening is a new window with the same line.
    AbrirMenu(area, *icone);
    area.xdotool({"key", "a"});
    const auto segunda = area.janelaPrograma("melkora Assistente", 10s);
    ASSERT_TRUE(segunda);
    EXPECT_NE(segunda->id, primeira);
    EXPECT_EQ(CapturaEstavel(area.tela(), segunda->geometria).copy(certa.rotuloVersao),
              certa.imagem.copy(certa.rotuloVersao));
    area.xdotool({"key", "Escape"});
    EXPECT_TRUE(area.tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == segunda->id && j.visivel; }, 5s));

    // "&Sair" ends the program; its icon leaves the tray.
    AbrirMenu(area, *icone);
    area.xdotool({"key", "s"});
    EXPECT_EQ(programa->esperar(10s), std::optional<int>(0)) << Ler(erros);
    EXPECT_FALSE(area.iconeBandeja(0ms));
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

TEST_F(Programa, SecondStartShowsTheMessageAndEnds) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string errosPrimeiro = area.pasta("primeiro.err");
    auto primeiro = area.iniciarComErp(errosPrimeiro);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(errosPrimeiro);
    const std::string aviso = Ler(area.arquivoAviso());
    const auto horaAviso = fs::last_write_time(area.arquivoAviso());
    const auto abertos = area.abertos();

    const std::string errosSegundo = area.pasta("segundo.err");
    auto segundo = area.iniciarPrograma(errosSegundo);
    const std::string linha = "Aviso do sistema: O melkora Assistente já está em execução";
    EXPECT_NE(EsperarTexto(errosSegundo, linha, 30s).find(linha), std::string::npos);
    const auto caixa = area.janelaPrograma("Aviso do sistema", 10s);
    ASSERT_TRUE(caixa) << Ler(errosSegundo);
    EXPECT_TRUE(CapturaEstavel(area.tela(), caixa->geometria)
                    .save(QString::fromStdString(Artefato("segunda-instancia.png"))));
    EXPECT_TRUE(segundo->emExecucao());  // until the user closes the box

    area.xdotool({"windowfocus", "--sync", std::to_string(caixa->id)});
    area.xdotool({"key", "Return"});
    EXPECT_EQ(segundo->esperar(10s), std::optional<int>(0));
    EXPECT_EQ(Caixas(errosSegundo), std::vector<std::string>{linha});

    // The first goes on untouched.
    EXPECT_TRUE(primeiro->emExecucao());
    EXPECT_TRUE(area.iconeBandeja(0ms));
    EXPECT_EQ(Ler(area.arquivoAviso()), aviso);
    EXPECT_EQ(fs::last_write_time(area.arquivoAviso()), horaAviso);
    EXPECT_EQ(area.abertos(), abertos);
}

// Embedded, nobody else can attach: the server guard is missing, which the notice reports.
TEST_F(Programa, NoticeWithEntriesIsWrittenAndOpened) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);

    const auto itens = ItensAviso(Ler(area.arquivoAviso()));
    ASSERT_GT(itens.size(), 8u);
    const auto cabecalho = checks::CabecalhoMensagens("ana.souza");
    EXPECT_EQ(std::vector<std::string>(itens.begin(), itens.begin() + 8), cabecalho);
    bool guarda = false;
    for (std::size_t i = 8; i < itens.size(); ++i) {
        guarda = guarda || itens[i].find(")AVISO DE SEGURANÇA: O aplicativo melkoraConectado") !=
                               std::string::npos;
    }
    EXPECT_TRUE(guarda);

    EsperarTexto(area.pasta("xdg-open.log"), "\n", 10s);
    EXPECT_EQ(area.abertos(), std::vector<std::string>{area.arquivoAviso()});
    EXPECT_TRUE(programa->emExecucao());
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// Through the server, with the guard attached and no pending work, nothing is reported.
TEST_F(Programa, HeaderOnlyNoticeIsWrittenButNotOpened) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, BancoTeste::Modo::Servidor})
    GuardaConectado guarda(area.banco().nome(), area.banco().parametros().senha);
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);

    EXPECT_EQ(Ler(area.arquivoAviso()),
              checks::ConteudoArquivoMensagens(checks::CabecalhoMensagens("ana.souza")));
    std::this_thread::sleep_for(1s);  // an xdg-open started late would show up by now
    EXPECT_EQ(area.abertos(), std::vector<std::string>{});
    EXPECT_TRUE(programa->emExecucao());
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// Also while the About window is open: the watch runs inside its modal loop.
TEST_F(Programa, EndsWithinTenSecondsOfTheErp) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    const auto icone = area.iconeBandeja(60s);
    ASSERT_TRUE(icone) << Ler(erros);
    AbrirMenu(area, *icone);
    area.xdotool({"key", "a"});
    ASSERT_TRUE(area.janelaPrograma("melkora Assistente", 10s));
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(programa->emExecucao());

    const auto fim = std::chrono::steady_clock::now();
    area.encerrarErp();
    const auto codigo = programa->esperar(15s);
    const auto demora = std::chrono::steady_clock::now() - fim;
    RecordProperty(
        "demora_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(demora).count()));
    EXPECT_EQ(codigo, std::optional<int>(0)) << Ler(erros);
    EXPECT_LT(demora, 10500ms);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// A desktop without a notification area: no icon, but the start-up and the watch run.
TEST_F(Programa, WithoutATrayTheProgramStillStartsAndWatches) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{false})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);

    EsperarTexto(area.pasta("xdg-open.log"), "\n", 60s);
    EXPECT_EQ(area.abertos(), std::vector<std::string>{area.arquivoAviso()}) << Ler(erros);
    EXPECT_GT(ItensAviso(Ler(area.arquivoAviso())).size(), 8u);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(programa->emExecucao());
    EXPECT_FALSE(area.tela().esperar(
        [](const JanelaX& j) { return j.visivel && j.instancia == "melkoraAssistente"; }, 0ms));
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);

    // A notification area that comes later gets the icon.
    area.iniciarBandeja();
    EXPECT_TRUE(area.iconeBandeja(10s));

    // The watch runs: the program ends with the ERP.
    area.encerrarErp();
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);
}

// A port that completes the TCP handshake (the kernel's backlog) and never answers: a server
// that hangs.
class PortaSilenciosa {
public:
    PortaSilenciosa() {
        escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (escuta_ < 0 ||
            ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 ||
            ::listen(escuta_, 16) != 0 ||
            ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
            throw std::runtime_error("porta silenciosa indisponível");
        }
        porta_ = ntohs(endereco.sin_port);
    }
    ~PortaSilenciosa() { ::close(escuta_); }
    PortaSilenciosa(const PortaSilenciosa&) = delete;
    PortaSilenciosa& operator=(const PortaSilenciosa&) = delete;
    int porta() const { return porta_; }

private:
    int escuta_ = -1;
    int porta_ = 0;
};

// Sends the signal to the program itself and returns how long it took to end, with its code.
std::pair<std::chrono::milliseconds, std::optional<int>> Sinalizar(AreaDeTrabalho& area,
                                                                   Processo& programa, int sinal) {
    const auto pids = ProcessosDoExecutavel(area.programa());
    if (pids.empty()) {
        throw std::runtime_error("o programa não está em execução");
    }
    const auto inicio = std::chrono::steady_clock::now();
    for (int pid : pids) {
        ::kill(pid, sinal);
    }
    const auto codigo = programa.esperar(10s);
    return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  inicio),
            codigo};
}

// SIGTERM, SIGINT and SIGHUP end the program as "Sair" does, within 2 s, whatever it is
// doing: even the Firebird client, which has handlers of its own, and a call that blocks.
TEST_F(Programa, SignalsEndItWithinTwoSecondsInEveryState) {
    enum class Estado { NaBandeja, JanelaSobre, CaixaNoInicio, ServidorMudo, NaBandejaServidor };
    struct Caso {
        const char* nome;
        Estado estado;
        int sinal;
    };
    const Caso casos[] = {
        {"idle in the tray", Estado::NaBandeja, SIGTERM},
        {"About window open", Estado::JanelaSobre, SIGINT},
        {"message box during the start-up", Estado::CaixaNoInicio, SIGHUP},
        {"attaching to a server that never answers", Estado::ServidorMudo, SIGTERM},
        {"idle in the tray, through the server", Estado::NaBandejaServidor, SIGINT},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const bool servidor = caso.estado == Estado::NaBandejaServidor;
        MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, servidor ? BancoTeste::Modo::Servidor
                                                                : BancoTeste::Modo::Embutido})
        std::optional<PortaSilenciosa> mudo;
        if (caso.estado == Estado::ServidorMudo) {
            mudo.emplace();
            area.erp().configurarBanco("127.0.0.1/" + std::to_string(mudo->porta()) +
                                       ":/dados/MELKORA.FDB");
        }
        if (caso.estado == Estado::CaixaNoInicio) {
            // No updater and none to download: the start-up shows its box and waits.
            fs::remove(area.erp().pastaAtualizacao() + "/melkoraAtualizador.exe");
        }
        const std::string erros = area.pasta("programa.err");
        auto programa = area.iniciarComErp(erros);

        switch (caso.estado) {
            case Estado::NaBandeja:
            case Estado::NaBandejaServidor:
                ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);
                break;
            case Estado::JanelaSobre: {
                const auto icone = area.iconeBandeja(60s);
                ASSERT_TRUE(icone) << Ler(erros);
                AbrirMenu(area, *icone);
                area.xdotool({"key", "a"});
                ASSERT_TRUE(area.janelaPrograma("melkora Assistente", 10s));
                break;
            }
            case Estado::CaixaNoInicio:
                ASSERT_TRUE(area.janelaPrograma("Aviso do Sistema", 60s)) << Ler(erros);
                break;
            case Estado::ServidorMudo:
                std::this_thread::sleep_for(3s);
                ASSERT_TRUE(programa->emExecucao()) << Ler(erros);
                break;
        }

        const auto [demora, codigo] = Sinalizar(area, *programa, caso.sinal);
        RecordProperty(std::string("demora_ms_") + std::to_string(static_cast<int>(caso.estado)),
                       static_cast<int>(demora.count()));
        // The start-up's box told of a failure before the signal came: that stays a failure.
        EXPECT_EQ(codigo, std::optional<int>(caso.estado == Estado::CaixaNoInicio ? 1 : 0))
            << Ler(erros);
        EXPECT_LT(demora, 2000ms);
        EXPECT_EQ(ProcessosDoExecutavel(area.programa()), std::vector<int>{});
    }
}

// The session's X server goes away: the program ends instead of lingering (and holding the
// database and the Firebird lock).
TEST_F(Programa, EndsWhenTheDisplayGoesAway) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);

    area.encerrarTela();
    EXPECT_EQ(programa->esperar(5s), std::optional<int>(1)) << Ler(erros);
    // The log ends with the closing line and the reason.
    const auto linhas = Linhas(Ler(area.arquivoRegistro()));
    ASSERT_FALSE(linhas.empty());
    EXPECT_NE(linhas.back().find("INFO fim: código de saída 1 (encerrado pelo Qt: "),
              std::string::npos)
        << linhas.back();
    EXPECT_NE(linhas.back().find("X11"), std::string::npos) << linhas.back();
}

// A start-up that failed never outlives the ERP, also while its box is still open (the
// standard error box, the fatal box of a connection that failed): the box closes within about
// 10 s of the ERP's end and the program ends with 1.
TEST_F(Programa, FailedStartStillEndsWithTheErp) {
    const struct {
        const char* nome;
        std::vector<std::string> argumentos;
        bool semBanco;
        std::string titulo;
        std::string caixa;
    } casos[] = {
        {"standard error box",
         {"12abc"},
         false,
         "melkora Assistente",
         "melkora Assistente: '12abc' não é um valor inteiro válido"},
        {"no connection",
         {"1"},
         true,
         "Aviso do Sistema",
         "Aviso do Sistema: O Sistema não conseguiu conectar com a base de dados."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
        if (caso.semBanco) {
            area.erp().configurar("", area.erp().pastaServidor() + "/", "NAO_EXISTE.FDB");
        }
        const std::string erros = area.pasta("programa.err");
        auto programa = area.iniciarComErp(erros, caso.argumentos);
        ASSERT_TRUE(area.janelaPrograma(caso.titulo, 60s)) << Ler(erros);

        const auto fim = std::chrono::steady_clock::now();
        area.encerrarErp();
        EXPECT_EQ(programa->esperar(15s), std::optional<int>(1)) << Ler(erros);
        EXPECT_LT(std::chrono::steady_clock::now() - fim, 11500ms);
        const auto caixas = Caixas(erros);
        ASSERT_EQ(caixas.size(), 1u) << Ler(erros);
        EXPECT_EQ(caixas[0].rfind(caso.caixa, 0), 0u) << caixas[0];
        EXPECT_EQ(ProcessosDoExecutavel(area.programa()), std::vector<int>{});
    }
}

// No box of the watch outlives the ERP: the link to the server cut, the connection-loss box
// left open, the ERP ended: the box closes within about 10 s and the program ends with the
// loss's code, 1 (so the next login's assistant is not refused as a second instance).
TEST_F(Programa, TheConnectionLossBoxStillEndsWithTheErp) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, BancoTeste::Modo::Servidor})
    ProxyTcp enlace(3050);
    area.erp().configurarBanco("127.0.0.1/" + std::to_string(enlace.porta()) + ":" +
                               area.banco().arquivo().string());
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);

    enlace.cortar(ProxyTcp::Corte::Reset);
    ASSERT_TRUE(area.janelaPrograma("Aviso do Sistema", 30s)) << Ler(erros);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(programa->emExecucao());

    const auto fim = std::chrono::steady_clock::now();
    area.encerrarErp();
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(1)) << Ler(erros);
    EXPECT_LT(std::chrono::steady_clock::now() - fim, 11500ms);
    const auto caixas = Caixas(erros);
    ASSERT_EQ(caixas.size(), 1u) << Ler(erros);
    EXPECT_EQ(caixas[0].rfind("Aviso do Sistema: O sistema será finalizado. Erro: ", 0), 0u)
        << caixas[0];
    EXPECT_EQ(ProcessosDoExecutavel(area.programa()), std::vector<int>{});
    EXPECT_NE(Ler(area.arquivoRegistro())
                  .find("o ERP não está mais em execução: a caixa aberta fecha e o programa sai"),
              std::string::npos);
}

// The department notice left open, the ERP ended: the notice closes within about 10 s and the
// program ends as the watch does, with 0, with no box.
TEST_F(Programa, TheDepartmentNoticeStillEndsWithTheErp) {
    // Through the server: the test writes to the database while the program watches it.
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, BancoTeste::Modo::Servidor})
    area.banco().script(
        "update SIS_USUARIO set ST_COMERCIAL = 'S', ST_AVISAR_PEND_DEPTO = 'S' where ID_USUARIO "
        "= 1;\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n");
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);

    area.banco().executar(
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (12, 1)");
    ASSERT_TRUE(area.janelaPrograma("melkora Assistente", 30s)) << Ler(erros);
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(programa->emExecucao());

    const auto fim = std::chrono::steady_clock::now();
    area.encerrarErp();
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);
    EXPECT_LT(std::chrono::steady_clock::now() - fim, 11500ms);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
    EXPECT_EQ(ProcessosDoExecutavel(area.programa()), std::vector<int>{});
    EXPECT_NE(Ler(area.arquivoRegistro())
                  .find("o ERP não está mais em execução: a caixa aberta fecha e o programa sai"),
              std::string::npos);
}

// After the first tick the program gives back what its start-up left resident; the pages it
// needs again come back from the files. The tray still answers, and so does the watch: a newly
// pending operation is announced (through the server, so the test can write meanwhile), the ERP's
// end still ends the program.
TEST_F(Programa, AfterTheStartUpsMemoryGoesBackTheTrayAndTheWatchStillAnswer) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, BancoTeste::Modo::Servidor})
    area.banco().script(
        "update SIS_USUARIO set ST_COMERCIAL = 'S', ST_AVISAR_PEND_DEPTO = 'S' where ID_USUARIO "
        "= 1;\n"
        "insert into FIX_SITUACAO_ORCAMENTO values (1, -344);\n");
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    const auto icone = area.iconeBandeja(60s);
    ASSERT_TRUE(icone) << Ler(erros);
    const std::string log =
        EsperarTexto(area.arquivoRegistro(), "memória do início devolvida: residente ", 60s);
    ASSERT_NE(log.find("memória do início devolvida: residente "), std::string::npos) << log;

    AbrirMenu(area, *icone);
    area.xdotool({"key", "a"});
    const auto sobre = area.janelaPrograma("melkora Assistente", 10s);
    ASSERT_TRUE(sobre) << Ler(erros);
    EXPECT_EQ(sobre->geometria.size(), QSize(490, 208));
    area.xdotool({"key", "Escape"});
    EXPECT_TRUE(area.tela().esperarSumir(
        [&](const JanelaX& j) { return j.id == sobre->id && j.visivel; }, 5s));

    area.banco().executar(
        "insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO) values (12, 1)");
    const auto aviso = area.janelaPrograma("melkora Assistente", 30s);
    ASSERT_TRUE(aviso) << Ler(erros);
    EXPECT_NE(aviso->id, sobre->id);

    area.encerrarErp();
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
    EXPECT_EQ(Ler(area.arquivoRegistro()).find("vigia: erro"), std::string::npos);
}

// The same on the embedded engine, whose code is in the program's own process: the ticks after
// the give-back run their queries without an error, and the ERP's end still ends the program.
TEST_F(Programa, AfterTheStartUpsMemoryGoesBackTheEmbeddedEngineStillWatches) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);
    ASSERT_NE(EsperarTexto(area.arquivoRegistro(), "memória do início devolvida: residente ", 60s)
                  .find("memória do início devolvida: residente "),
              std::string::npos);
    std::this_thread::sleep_for(21s);  // two more ticks
    ASSERT_TRUE(programa->emExecucao()) << Ler(erros);

    area.encerrarErp();
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
    const std::string log = Ler(area.arquivoRegistro());
    EXPECT_EQ(log.find("vigia: erro"), std::string::npos) << log;
    EXPECT_NE(log.find("o ERP não está mais em execução: saindo"), std::string::npos) << log;
}

// Asked by a person at a terminal: the answer goes to standard output, with no display, no box,
// no icon and no file touched.
TEST(LinhaComando, HelpAndVersionAnswerOnStandardOutput) {
    const std::string pasta = fs::path(MELKORA_PROGRAMA).parent_path();
    const std::string aviso = pasta + "/melkoraAssistenteMSG.txt";
    fs::remove(aviso);
    struct Caso {
        const char* argumento;
        const char* trecho;
    };
    for (const Caso& caso : {Caso{"--help", "Uso: melkoraAssistente [id do usuário]"},
                             Caso{"--version", "melkora Assistente 1.0 (revisão "}}) {
        SCOPED_TRACE(caso.argumento);
        std::string saida;
        EXPECT_EQ(
            Executar({MELKORA_PROGRAMA, caso.argumento}, AmbienteCom({}, {"DISPLAY"}), 20s, &saida),
            0);
        EXPECT_NE(saida.find(caso.trecho), std::string::npos) << saida;
    }
    EXPECT_FALSE(fs::exists(aviso));
}

// "Ver avisos" in the tray menu and a double-click on the icon open the notice again.
TEST_F(Programa, VerAvisosAndADoubleClickOpenTheNoticeAgain) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    const auto icone = area.iconeBandeja(60s);
    ASSERT_TRUE(icone) << Ler(erros);
    EsperarTexto(area.pasta("xdg-open.log"), "\n", 10s);
    ASSERT_EQ(area.abertos(), std::vector<std::string>{area.arquivoAviso()});

    const JanelaX menu = AbrirMenu(area, *icone);
    EXPECT_TRUE(CapturaEstavel(area.tela(), menu.geometria)
                    .save(QString::fromStdString(Artefato("bandeja-menu-avisos.png"))));
    area.xdotool({"key", "v"});  // "&Ver avisos"
    EXPECT_EQ(Linhas(EsperarTexto(area.pasta("xdg-open.log"),
                                  area.arquivoAviso() + "\n" + area.arquivoAviso(), 10s))
                  .size(),
              2u);

    const QPoint centro = Centro(icone->geometria);
    area.xdotool({"mousemove", "--sync", std::to_string(centro.x()), std::to_string(centro.y()),
                  "click", "--repeat", "2", "--delay", "80", "1"});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(area.abertos().size(), 3u);
    EXPECT_TRUE(programa->emExecucao());
    EXPECT_EQ(Caixas(erros), std::vector<std::string>{}) << Ler(erros);
}

// The log tells a support technician what a run did and why it ended.
TEST_F(Programa, LogTellsAQuietRunFromStartToTheErpsEnd) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{})
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    ASSERT_TRUE(area.iconeBandeja(60s)) << Ler(erros);
    area.encerrarErp();
    ASSERT_EQ(programa->esperar(15s), std::optional<int>(0)) << Ler(erros);

    const std::string log = Ler(area.arquivoRegistro());
    for (const std::string& trecho :
         {std::string("INFO início: melkora Assistente 1.0 (revisão "), area.programa() + " \"1\"",
          "INI do ERP: " + area.erp().pastaPrograma(), std::string("conectando a \""),
          std::string("início: conexão em "), std::string("verificação VerificarNFe: "),
          std::string("HTTP GET http"), "aviso gravado em " + area.arquivoAviso(),
          std::string("o ERP não está mais em execução: saindo"),
          std::string("fim: código de saída 0")}) {
        EXPECT_NE(log.find(trecho), std::string::npos) << trecho << "\n" << log;
    }
}

// A failed connection through the server: the reason is in the log, the password never.
TEST_F(Programa, LogNamesAFailedConnectionWithoutThePassword) {
    MONTAR_AREA(area, AreaDeTrabalho::Opcoes{true, BancoTeste::Modo::Servidor})
    const std::string senha = area.banco().parametros().senha;
    ASSERT_FALSE(senha.empty());
    area.erp().configurarBanco("127.0.0.1:/nao/existe/MELKORA.FDB");
    const std::string erros = area.pasta("programa.err");
    auto programa = area.iniciarComErp(erros);
    const auto caixa = area.janelaPrograma("Aviso do Sistema", 60s);
    ASSERT_TRUE(caixa) << Ler(erros);
    area.xdotool({"windowfocus", "--sync", std::to_string(caixa->id)});
    area.xdotool({"key", "Return"});
    EXPECT_EQ(programa->esperar(15s), std::optional<int>(1)) << Ler(erros);

    const std::string log = Ler(area.arquivoRegistro());
    EXPECT_NE(log.find("ERRO falha na conexão"), std::string::npos) << log;
    EXPECT_NE(log.find("/nao/existe/MELKORA.FDB"), std::string::npos) << log;
    EXPECT_NE(log.find("fim: código de saída 1"), std::string::npos) << log;
    EXPECT_EQ(log.find(senha), std::string::npos);
}

}  // namespace
}  // namespace melkora::teste
