/*
 * Tests how one running copy of the program is noticed by another: through a hidden window with a
 * fixed class and title. The first test follows the mark from creation to removal, using two
 * instance objects in one process. The second puts up windows of its own to show which class and
 * title pairs count as a match.
 */
#include "platform/InstanciaUnica.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

namespace melkora::platform {
namespace {

LRESULT CALLBACK procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(janela, mensagem, w, l);
}

// A top-level window made by the test, as another program would make it.
class JanelaTeste {
public:
    // A class name already registered in this process makes the registration fail, and the window
    // is then created from the existing class.
    JanelaTeste(const wchar_t* classe, const wchar_t* titulo) {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = procedimento;
        c.hInstance = ::GetModuleHandleW(nullptr);
        c.lpszClassName = classe;
        ::RegisterClassExW(&c);
        // No WS_VISIBLE, so nothing appears on screen; FindWindowW finds hidden top-level windows
        // too.
        janela_ = ::CreateWindowExW(0, classe, titulo, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    c.hInstance, nullptr);
    }
    ~JanelaTeste() { ::DestroyWindow(janela_); }
    JanelaTeste(const JanelaTeste&) = delete;
    JanelaTeste& operator=(const JanelaTeste&) = delete;
    HWND get() const { return janela_; }

private:
    HWND janela_ = nullptr;
};

TEST(InstanciaUnicaWindows, TheMarkIsAHiddenTApplicationWindowFoundByOthersOnly) {
    auto primeira = criarInstanciaUnicaWindows();
    auto segunda = criarInstanciaUnicaWindows();
    EXPECT_FALSE(primeira->outraEmExecucao());
    primeira->marcar();
    primeira->marcar();  // once is enough

    HWND marca = ::FindWindowW(L"TApplication", L"melkora Assistente");
    ASSERT_NE(marca, nullptr);
    EXPECT_FALSE(::IsWindowVisible(marca));
    // A message-only window would have another parent and would not be found by FindWindowW.
    EXPECT_EQ(::GetAncestor(marca, GA_PARENT), ::GetDesktopWindow());
    EXPECT_TRUE(segunda->outraEmExecucao());
    EXPECT_FALSE(primeira->outraEmExecucao());  // never finds itself

    // Destroying the object that set the mark takes its window away, so the other no longer finds
    // one.
    primeira.reset();
    EXPECT_FALSE(segunda->outraEmExecucao());
}

TEST(InstanciaUnicaWindows, OnlyTheClassAndTheTitleIgnoringCaseCount) {
    auto instancia = criarInstanciaUnicaWindows();
    {
        JanelaTeste outroTitulo(L"TApplication", L"melkora Assistente 2");
        JanelaTeste outraClasse(L"TApplicationX", L"melkora Assistente");
        EXPECT_FALSE(instancia->outraEmExecucao());
    }
    // Created after the block above has destroyed its windows, so this one alone can cause the
    // match.
    JanelaTeste maiusculas(L"TApplication", L"MELKORA ASSISTENTE");
    ASSERT_NE(maiusculas.get(), nullptr);
    EXPECT_TRUE(instancia->outraEmExecucao());
}

}  // namespace
}  // namespace melkora::platform
