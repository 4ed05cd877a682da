/*
 * Hands the whole run to executarFrenteConsole, whose result becomes the exit code.
 */
#include "platform/windows/FrenteConsole.h"

int main() {
    return melkora::platform::windows::executarFrenteConsole();
}
