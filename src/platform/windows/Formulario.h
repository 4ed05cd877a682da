#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The program's own windows on plain Win32: a fixed layout given in pixels at 96 DPI, scaled to
// the DPI of the monitor the window stands on, and laid out again when it moves to another.
namespace melkora::platform::windows {

struct ApagarObjetoGdi {
    void operator()(HGDIOBJ objeto) const {
        if (objeto != nullptr) {
            ::DeleteObject(objeto);
        }
    }
};
using FonteGdi = std::unique_ptr<std::remove_pointer_t<HFONT>, ApagarObjetoGdi>;

// A length designed at 96 DPI, at `dpi`.
int escalar(int valor, UINT dpi);

// The text for a window or a message box: UTF-16, every line break (CR, LF or CR LF) as CR LF,
// the only break static controls and message boxes honour everywhere.
std::wstring textoJanela(const std::string& utf8);

struct Retangulo {
    int x = 0;
    int y = 0;
    int largura = 0;
    int altura = 0;
};

// A font by face and character height in pixels at 96 DPI (the height of a 8 point font is 11).
struct DescricaoFonte {
    const wchar_t* face = L"Tahoma";
    int pixels = 11;
    bool italico = false;
};

// Where a window stands when it is first shown.
enum class Posicao { CentroDaTela, CantoSuperiorEsquerdo };

class Formulario {
public:
    virtual ~Formulario();
    Formulario(const Formulario&) = delete;
    Formulario& operator=(const Formulario&) = delete;

    // Null once the window is destroyed.
    HWND janela() const { return janela_; }
    bool existe() const { return janela_ != nullptr; }
    UINT dpi() const { return dpi_; }
    // The child window with this control id, or null.
    HWND controle(int id) const;
    // Destroys the window now; nothing when it is gone.
    void destruir();

protected:
    struct Modelo {
        const wchar_t* classe;
        std::string titulo;
        DWORD estilo;
        DWORD estiloEstendido = 0;
        // Client area, or, with `tamanhoExterno`, the whole window with its frame.
        int largura;
        int altura;
        bool tamanhoExterno = false;
        Posicao posicao = Posicao::CentroDaTela;
        DescricaoFonte fonte;
    };
    explicit Formulario(const Modelo& modelo);

    // A child control laid out at `area` (96 DPI); its font is the window's unless given.
    HWND criarControle(const wchar_t* classe, const std::wstring& texto, DWORD estilo, int id,
                       Retangulo area, const DescricaoFonte* fonte = nullptr);
    // Gives a control made by criarControle a new area (96 DPI), for a size measured at run time.
    void redefinirArea(HWND controle, Retangulo area);
    // The window's messages; the default runs DefWindowProcW (WM_CLOSE destroys the window).
    virtual LRESULT tratar(UINT mensagem, WPARAM w, LPARAM l);
    // Called while WM_DESTROY runs.
    virtual void aoDestruir() {}
    HFONT fonte(const DescricaoFonte& descricao);

private:
    static LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l);
    void aplicarDpi(UINT dpi, const RECT* sugerido);
    SIZE tamanhoJanela(UINT dpi) const;

    struct Controle {
        HWND janela;
        Retangulo area;
        DescricaoFonte fonte;
    };
    struct FonteCriada {
        DescricaoFonte descricao;
        FonteGdi fonte;
    };

    Modelo modelo_;
    HWND janela_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    std::vector<Controle> controles_;
    std::vector<FonteCriada> fontes_;
};

// Runs a modal loop for `janela`: the thread's other top-level windows take no input meanwhile.
// Returns when `terminou` says so (asked after each message), when the window is gone, or at
// WM_QUIT, which is posted again for the outer loop.
void executarModal(HWND janela, const std::function<bool()>& terminou);

}  // namespace melkora::platform::windows
