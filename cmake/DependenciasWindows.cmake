# What the Windows build takes from elsewhere, all from Debian and kept in the build folder.
enable_language(C)
enable_language(RC)

# The Firebird client's C headers (firebird-dev), copied away from the host's other headers,
# which must not reach the cross compiler.
set(MELKORA_FB_CABECALHOS ${CMAKE_BINARY_DIR}/_deps/firebird/include)
foreach(cabecalho ibase.h iberror.h)
    if(NOT EXISTS /usr/include/${cabecalho})
        message(FATAL_ERROR "Falta /usr/include/${cabecalho} (pacote firebird-dev)")
    endif()
    configure_file(/usr/include/${cabecalho} ${MELKORA_FB_CABECALHOS}/${cabecalho} COPYONLY)
endforeach()
set(FIREBIRD_INCLUDE_DIR ${MELKORA_FB_CABECALHOS})
