# The Windows build's tests, cross-built and run under Wine (scripts/testar-windows.sh): the
# rules' tests that need no database and the Windows platform's own. One CTest test per
# program: asking each program for its test list would start Wine once more for each.
# Its install rules stay out of the technician's zip.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)

add_library(melkora_test_support STATIC
    support/PastaTemporaria.cpp
    support/PlataformaFalsa.cpp)
target_include_directories(melkora_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(melkora_test_support PRIVATE ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(melkora_test_support PUBLIC melkora_core gtest gmock)

# The rules' tests that run the same on both systems (the others are written for Linux paths
# and files, or need a database).
add_executable(tests_windows_core
    checks/Aviso_test.cpp
    app/UnSobre_test.cpp
    checks/Formatos_test.cpp
    config/PastaDados_test.cpp
    platform/Texto_test.cpp
    platform/Ui_test.cpp
    userdata/ProgressoGeral_test.cpp)
target_include_directories(tests_windows_core PRIVATE ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(tests_windows_core PRIVATE melkora_test_support gtest_main)

# The Windows platform, with stand-ins built beside it: a program to start and find, a library
# that lacks most of the client's classic API, and a client without fb_interpret and
# fb_cancel_operation that forwards the rest to a real fbclient.dll beside it.
add_executable(auxiliar platform/windows/auxiliar/Auxiliar.cpp)
add_library(fbclient_antigo SHARED platform/windows/auxiliar/ClienteAntigo.cpp)
add_library(cliente_encaminhado SHARED platform/windows/auxiliar/ClienteEncaminhado.cpp
    platform/windows/auxiliar/ClienteEncaminhado.def)
set_target_properties(fbclient_antigo cliente_encaminhado PROPERTIES PREFIX "")
# As the program, they need no DLL of the compiler (the 32-bit ones would need libgcc's).
target_link_options(fbclient_antigo PRIVATE -static-libgcc -static-libstdc++)
target_link_options(cliente_encaminhado PRIVATE -static-libgcc -static-libstdc++)
file(GLOB MELKORA_TESTES_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/*.cpp)
# The HTTP client's behaviour on every system (platform/http) runs here against the sites on Linux.
add_executable(tests_platform_windows ${MELKORA_TESTES_WINDOWS}
    platform/http/HttpContrato.cpp platform/windows/Recursos.rc)
target_include_directories(tests_platform_windows PRIVATE ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(tests_platform_windows PRIVATE melkora_test_support gtest_main ws2_32)
add_dependencies(tests_platform_windows auxiliar fbclient_antigo cliente_encaminhado)
# The programs' version resource is read from the built files.
target_link_libraries(tests_platform_windows PRIVATE version)
add_dependencies(tests_platform_windows melkoraAssistente melkoraAssistenteConsole)
# The end-to-end tests' database tool for the embedded engine (tests/e2e/windows), run from
# the folder of a Firebird embedded runtime.
add_executable(banco_embarcado e2e/windows/auxiliar/BancoEmbarcado.cpp
    support/GuardaConectado.cpp)
target_include_directories(banco_embarcado PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(banco_embarcado PRIVATE melkora_platform)
set_target_properties(tests_windows_core tests_platform_windows auxiliar fbclient_antigo
    cliente_encaminhado banco_embarcado PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

foreach(programa tests_windows_core tests_platform_windows)
    add_test(NAME ${programa} COMMAND ${programa} --gtest_color=no)
    set_tests_properties(${programa} PROPERTIES TIMEOUT 300)
endforeach()
