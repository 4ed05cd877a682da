#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/windows/Formulario.h"

namespace melkora::platform::windows {

// The About window: picture, shadowed title, version line, message and "&Minimizar". Closing
// hides it; the owner keeps it until the program ends.
class TfrmSobre : public Formulario {
public:
    static constexpr const wchar_t* kClasse = L"TfrmSobre";
    enum Id : int {
        Bevel4 = 100,
        Image1,
        RxLabel1,
        lblVersao,
        lblMensagem,
        btnFechar = IDOK,
    };

    explicit TfrmSobre(std::string textoVersao);
    ~TfrmSobre() override;

    // Shows it in front, puts the version line in (FormShow) and gives the button the focus.
    void mostrar();
    bool visivel() const;

protected:
    LRESULT tratar(UINT mensagem, WPARAM w, LPARAM l) override;
    void aoMudarDpi() override { carregarGlifo(); }

private:
    void carregarGlifo();
    void desenhar(const DRAWITEMSTRUCT& item);
    int larguraTexto(HWND controle, const std::wstring& texto);
    // Height (96 DPI) of the text wrapped at `largura` (96 DPI) in the control's font.
    int alturaTexto(HWND controle, const std::wstring& texto, int largura);

    struct DestruirIcone {
        void operator()(HICON icone) const {
            if (icone != nullptr) {
                ::DestroyIcon(icone);
            }
        }
    };

    std::string textoVersao_;
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, ApagarObjetoGdi> figura_;
    std::unique_ptr<std::remove_pointer_t<HICON>, DestruirIcone> glifo_;
};

}  // namespace melkora::platform::windows
