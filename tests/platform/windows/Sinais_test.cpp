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

}  // namespace
}  // namespace melkora::platform
