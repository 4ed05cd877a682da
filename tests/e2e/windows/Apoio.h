#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TelaX11.h"

// What the Windows end-to-end suites share besides the Wine desktop (AreaWine.h).
namespace melkora::teste {

// The file's whole text as it is now; empty when it is missing.
std::string Ler(const std::string& caminho);

// The folders that an environment variable lists, separated by ":" (the Firebird clients or
// embedded runtimes the script fetched); one empty entry when there is none, so that each test
// says why it is skipped.
std::vector<std::string> PastasDoAmbiente(const char* variavel);

// The test's name for a folder of a Firebird version: "fb3_0_14_4" for
// ".../3.0.14.4/win32-x86-64", "nenhum" for none.
std::string NomeDaVersao(const ::testing::TestParamInfo<std::string>& info);

// What the user sees of a window once it has been painted: two equal captures in a row.
QImage CapturaEstavel(TelaX11& tela, const QRect& area);

}  // namespace melkora::teste
