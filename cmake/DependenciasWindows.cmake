# What the Windows build takes from elsewhere, all from Debian and kept in the build folder.
enable_language(C)
enable_language(RC)

# libsodium, for the updater's Ed25519 signature: Windows' own cryptography has no Ed25519, and
# Debian ships no libsodium for mingw. Its source package (with Debian's patches) is unpacked
# once into the build folder and compiled here as a static library.
set(MELKORA_SODIUM_PASTA ${CMAKE_BINARY_DIR}/_deps/libsodium)
file(GLOB MELKORA_SODIUM_FONTE LIST_DIRECTORIES true ${MELKORA_SODIUM_PASTA}/libsodium-*)
if(NOT MELKORA_SODIUM_FONTE)
    message(STATUS "Baixando o pacote-fonte libsodium do Debian")
    execute_process(
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/fonte-debian.sh libsodium ${MELKORA_SODIUM_PASTA}
        RESULT_VARIABLE resultado)
    file(GLOB MELKORA_SODIUM_FONTE LIST_DIRECTORIES true ${MELKORA_SODIUM_PASTA}/libsodium-*)
    if(NOT resultado EQUAL 0 OR NOT MELKORA_SODIUM_FONTE)
        message(FATAL_ERROR "Não foi possível obter o pacote-fonte libsodium (scripts/fonte-debian.sh)")
    endif()
endif()
list(GET MELKORA_SODIUM_FONTE 0 MELKORA_SODIUM_FONTE)
set(sodium ${MELKORA_SODIUM_FONTE}/src/libsodium)
# version.h is what configure would make (in the unpacked copy); nothing here reads its numbers.
string(REGEX MATCH "[0-9.]+$" MELKORA_SODIUM_VERSAO ${MELKORA_SODIUM_FONTE})
file(READ ${sodium}/include/sodium/version.h.in versao)
string(REPLACE "@VERSION@" "${MELKORA_SODIUM_VERSAO}" versao "${versao}")
string(REPLACE "@SODIUM_LIBRARY_VERSION_MAJOR@" "10" versao "${versao}")
string(REPLACE "@SODIUM_LIBRARY_VERSION_MINOR@" "3" versao "${versao}")
string(REPLACE "@SODIUM_LIBRARY_MINIMAL_DEF@" "" versao "${versao}")
file(CONFIGURE OUTPUT ${sodium}/include/sodium/version.h CONTENT "${versao}")
file(GLOB_RECURSE MELKORA_SODIUM_C ${sodium}/*.c)
add_library(sodium STATIC ${MELKORA_SODIUM_C})
set_target_properties(sodium PROPERTIES LINKER_LANGUAGE C)
target_include_directories(sodium PUBLIC ${sodium}/include)
target_include_directories(sodium PRIVATE ${sodium}/include/sodium)
# The portable code paths only (no SIMD or assembly variants): what configure would set for them.
target_compile_definitions(sodium PUBLIC SODIUM_STATIC=1)
target_compile_definitions(sodium PRIVATE CONFIGURED=1 NATIVE_LITTLE_ENDIAN=1 HAVE_TI_MODE=1)
target_compile_options(sodium PRIVATE -O2 -w)
# RtlGenRandom
target_link_libraries(sodium PUBLIC advapi32)

# Firebird's OO API headers (firebird-dev) are plain C++: a copy of them, away from the host's
# other headers, which must not reach the cross compiler.
set(MELKORA_FB_CABECALHOS ${CMAKE_BINARY_DIR}/_deps/firebird/include)
foreach(cabecalho firebird/Interface.h firebird/IdlFbInterfaces.h firebird/Message.h ibase.h
        iberror.h)
    if(NOT EXISTS /usr/include/${cabecalho})
        message(FATAL_ERROR "Falta /usr/include/${cabecalho} (pacote firebird-dev)")
    endif()
    configure_file(/usr/include/${cabecalho} ${MELKORA_FB_CABECALHOS}/${cabecalho} COPYONLY)
endforeach()
set(FIREBIRD_INCLUDE_DIR ${MELKORA_FB_CABECALHOS})

# The 32-bit build: no 128-bit integers there, so libsodium takes its portable 64-bit code.
if(TARGET sodium AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_compile_options(sodium PRIVATE -UHAVE_TI_MODE)
endif()
