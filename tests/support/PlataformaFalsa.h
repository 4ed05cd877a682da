#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/InstanciaUnica.h"
#include "platform/Plataforma.h"

namespace melkora::teste {

struct MensagemMostrada {
    std::string texto;
    std::string titulo;
    platform::Icone icone;
    bool operator==(const MensagemMostrada&) const = default;
};

// Records everything the rules ask of the screen; nothing blocks.
class UiFalsa : public platform::Ui {
public:
    std::vector<MensagemMostrada> mensagens;
    std::string dicaBandeja;
    bool iconeVisivel = false;
    bool encerrada = false;
    int passesMensagens = 0;
    bool timer = false;
    std::chrono::milliseconds intervaloTimer{0};
    std::function<void()> tick;
    std::function<void()> sair;
    std::function<void()> abrirSobre;
    // Called while a message box is "open" (before it returns).
    std::function<void(const MensagemMostrada&)> aoMostrarMensagem;
    // The box watch's period, zero while none is set.
    std::chrono::milliseconds intervaloCaixas() const { return intervaloVigiaCaixas(); }
    // Lets one period of the box watch pass while a box is "open": true when it closed the box.
    bool passarIntervaloCaixa() { return caixaDeveFechar(); }

    void processarMensagens() override { ++passesMensagens; }
    void definirDicaBandeja(const std::string& dica) override { dicaBandeja = dica; }
    void mostrarIconeBandeja() override { iconeVisivel = true; }
    void configurarTimer(std::chrono::milliseconds intervalo,
                         std::function<void()> aoDisparar) override {
        intervaloTimer = intervalo;
        tick = std::move(aoDisparar);
    }
    void ligarTimer(bool ligado) override { timer = ligado; }
    bool timerLigado() const override { return timer; }
    void aoSair(std::function<void()> acao) override { sair = std::move(acao); }
    void aoAbrirSobre(std::function<void()> acao) override { abrirSobre = std::move(acao); }
    std::function<void()> verAvisos;
    std::function<bool()> avisosDisponiveis;
    void aoVerAvisos(std::function<void()> acao, std::function<bool()> disponivel) override {
        verAvisos = std::move(acao);
        avisosDisponiveis = std::move(disponivel);
    }
    int executarLacoMensagens() override {
        if (duranteLaco) {
            duranteLaco();
        }
        return 0;
    }
    void encerrarAplicacao(int codigo = 0) override {
        encerrada = true;
        codigoEncerramento = codigo;
    }
    int codigoEncerramento = 0;
    // Set by a test as a signal would: the rules must leave at their next step.
    bool pedido = false;
    // Asked each time the rules ask, while `pedido` is off: a signal at a chosen point.
    std::function<bool()> aoPerguntarPedido;
    bool encerramentoPedido() const override {
        return pedido || (aoPerguntarPedido && aoPerguntarPedido());
    }

    // --- department notice window ---

    struct Mensagem1Mostrada {
        std::string texto;
        bool timerLigado;  // the timer's state while the window was open
    };
    std::vector<Mensagem1Mostrada> mensagens1;
    // Called while the notice window is "open" (before it returns).
    std::function<void()> aoMostrarMensagem1;
    void mostrarMensagem1(const std::string& texto) override {
        mensagens1.push_back({texto, timer});
        if (aoMostrarMensagem1) {
            aoMostrarMensagem1();
        }
    }

    // --- progress window ---

    struct JanelaProgresso {
        std::string legenda = "frmProgressoGeral";
        std::string titulo = "lblTitulo";
        std::string rodape = "lblRodape";
        MedidorProgresso medidor;
    };
    // The window while it exists; every window created; every title line and every gauge
    // painted, in order.
    std::optional<JanelaProgresso> progresso;
    int janelasProgresso = 0;
    std::vector<std::string> titulosProgresso;
    std::vector<MedidorProgresso> medidoresProgresso;

    std::function<void()> aoAbrirProgresso;
    void abrirJanelaProgresso() override {
        progresso = JanelaProgresso{};
        ++janelasProgresso;
        if (aoAbrirProgresso) {
            aoAbrirProgresso();
        }
    }
    bool janelaProgressoAberta() const override { return progresso.has_value(); }
    void fecharJanelaProgresso() override { progresso.reset(); }
    void definirLegendaProgresso(const std::string& legenda) override {
        progresso.value().legenda = legenda;
    }
    void definirTituloProgresso(const std::string& titulo) override {
        progresso.value().titulo = titulo;
        titulosProgresso.push_back(titulo);
    }
    void definirRodapeProgresso(const std::string& rodape) override {
        progresso.value().rodape = rodape;
    }
    MedidorProgresso medidorProgresso() const override { return progresso.value().medidor; }
    void exibirMedidorProgresso(const MedidorProgresso& medidor) override {
        progresso.value().medidor = medidor;
        medidoresProgresso.push_back(medidor);
    }

    // --- self-update notice ---

    std::vector<std::string> avisosAtualizacao;  // every text shown
    bool avisoAtualizacaoAberto = false;
    void mostrarAvisoAtualizacao(const std::string& texto) override {
        avisosAtualizacao.push_back(texto);
        avisoAtualizacaoAberto = true;
    }
    void fecharAvisoAtualizacao() override { avisoAtualizacaoAberto = false; }

    // --- About window ---

    // What the user does while the message loop runs (the loop returns right after).
    std::function<void()> duranteLaco;
    std::vector<std::string> janelasSobre;  // version line of each About window opened
    bool menuBandeja = true;
    void mostrarSobre(const std::string& textoVersao) override {
        janelasSobre.push_back(textoVersao);
    }
    void ligarMenuBandeja(bool ligado) override { menuBandeja = ligado; }

protected:
    void exibirMensagem(const std::string& texto, const std::string& titulo,
                        platform::Icone icone) override;
};

class RelogioFalso : public platform::Relogio {
public:
    std::chrono::system_clock::time_point instante{};
    std::chrono::year_month_day data{std::chrono::year{2026}, std::chrono::month{12},
                                     std::chrono::day{14}};
    std::vector<std::chrono::milliseconds> esperas;

    std::chrono::system_clock::time_point agora() const override { return instante; }
    std::chrono::year_month_day hoje() const override { return data; }
    void esperar(std::chrono::milliseconds duracao) override { esperas.push_back(duracao); }
};

class ShellFalso : public platform::Shell {
public:
    std::vector<std::string> abertos;
    std::vector<std::vector<std::string>> iniciados;  // program, then its arguments
    bool resultadoIniciar = true;

    void abrir(const std::string& caminho) override { abertos.push_back(caminho); }
    bool iniciar(const std::string& programa, const std::vector<std::string>& argumentos) override {
        std::vector<std::string> chamada{programa};
        chamada.insert(chamada.end(), argumentos.begin(), argumentos.end());
        iniciados.push_back(std::move(chamada));
        return resultadoIniciar;
    }
    // Records the code and leaves the rules through ProgramaEncerrado, as the entry would see
    // the process end.
    [[noreturn]] void encerrarProcesso(int codigo) override;
    std::optional<int> codigoEncerramento;
};

class InstanciaUnicaFalsa : public platform::InstanciaUnica {
public:
    bool outra = false;
    bool marcada = false;
    bool outraEmExecucao() override { return outra; }
    void marcar() override { marcada = true; }
};

// The fakes together, with Brazilian regional settings.
struct PlataformaFalsa {
    UiFalsa ui;
    RelogioFalso relogio;
    ShellFalso shell;
    platform::Plataforma plataforma{ui, relogio, shell, platform::Regional::brasileiro()};
};

}  // namespace melkora::teste
