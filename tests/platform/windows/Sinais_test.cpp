#include "platform/Sinais.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace melkora::platform {
namespace {

using namespace std::chrono_literals;

// Ctrl-C reaches the handler, which passes the request on once; the object that goes in time
// keeps the process alive.
TEST(SinaisWindows, ConsoleEventsArePassedOn) {
    std::atomic<int> recebidos = 0;
    {
        EsperaSinais::bloquear();
        EsperaSinais espera([&recebidos] { ++recebidos; }, 5000ms);
        // A console of our own when the test runs without one (its output sent to a pipe).
        ::AllocConsole();
        if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            GTEST_SKIP() << "sem console para o evento: " << ::GetLastError();
        }
        const auto fim = std::chrono::steady_clock::now() + 5s;
        while (recebidos == 0 && std::chrono::steady_clock::now() < fim) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_EQ(recebidos, 1);
}

// The hidden window of the waiting thread in this process.
HWND JanelaSessao() {
    for (HWND janela = nullptr;
         (janela = ::FindWindowExW(nullptr, janela, L"melkoraFimSessao", nullptr)) != nullptr;) {
        DWORD processo = 0;
        ::GetWindowThreadProcessId(janela, &processo);
        if (processo == ::GetCurrentProcessId()) {
            return janela;
        }
    }
    return nullptr;
}

// The session's end, sent as Windows sends it. While this thread reads its messages, the tray's
// window of this thread handles it and the request is not passed on; while this thread is busy
// (a long rebuild), the waiting thread's window passes it on, once, before it answers.
TEST(SinaisWindows, TheSessionsEndIsPassedOnWhileTheGuiThreadIsBusy) {
    HWND propria = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(propria, nullptr);
    for (const bool ocupada : {false, true}) {
        SCOPED_TRACE(ocupada ? "ocupada" : "lendo mensagens");
        std::atomic<int> recebidos = 0;
        std::atomic<bool> respondida = false;
        DWORD_PTR resposta = 0;
        std::thread sessao;
        {
            EsperaSinais espera([&recebidos] { ++recebidos; }, 10000ms);
            HWND janela = JanelaSessao();
            ASSERT_NE(janela, nullptr);
            sessao = std::thread([&] {
                ::SendMessageTimeoutW(janela, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                      20000, &resposta);
                respondida = true;
            });
            const auto fim = std::chrono::steady_clock::now() + 5s;
            while (std::chrono::steady_clock::now() < fim &&
                   (ocupada ? recebidos == 0 : !respondida)) {
                if (ocupada) {
                    std::this_thread::sleep_for(10ms);
                } else {
                    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                    MSG mensagem{};
                    while (::PeekMessageW(&mensagem, nullptr, 0, 0, PM_REMOVE)) {
                        ::DispatchMessageW(&mensagem);
                    }
                }
            }
            EXPECT_EQ(recebidos, ocupada ? 1 : 0);
            // The request waits for the program's end: the object goes, as main() ends.
        }
        sessao.join();
        EXPECT_TRUE(respondida);
        EXPECT_EQ(resposta, static_cast<DWORD_PTR>(TRUE));
        EXPECT_EQ(recebidos, ocupada ? 1 : 0);
        EXPECT_EQ(JanelaSessao(), nullptr);
    }
    ::DestroyWindow(propria);
}

}  // namespace
}  // namespace melkora::platform
