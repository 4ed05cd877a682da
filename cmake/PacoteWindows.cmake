# What a technician gets for one Windows build: a zip with the program, its console entry, the
# sample settings and the install text, in one folder named by version and architecture:
#   cpack --config build-windows/CPackConfig.cmake -B build-windows/pacote
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    set(MELKORA_PACOTE_BITS 32)
    set(MELKORA_PACOTE_ARQUITETURA x86)
else()
    set(MELKORA_PACOTE_BITS 64)
    set(MELKORA_PACOTE_ARQUITETURA x64)
endif()

# Text files with Windows line ends, so that any Notepad shows their lines.
configure_file(${CMAKE_SOURCE_DIR}/instalacao/melkoraAssistente.conf
    ${CMAKE_BINARY_DIR}/pacote-arquivos/melkoraAssistente.conf @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/instalacao/LEIA-ME-windows.txt.in
    ${CMAKE_BINARY_DIR}/pacote-arquivos/LEIA-ME.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS melkoraAssistente melkoraAssistenteConsole RUNTIME DESTINATION .
    COMPONENT tecnico)
install(FILES ${CMAKE_BINARY_DIR}/pacote-arquivos/melkoraAssistente.conf
    ${CMAKE_BINARY_DIR}/pacote-arquivos/LEIA-ME.txt DESTINATION . COMPONENT tecnico)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME melkoraAssistente)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR melkora)
set(CPACK_PACKAGE_FILE_NAME
    melkoraAssistente-${PROJECT_VERSION}-windows-${MELKORA_PACOTE_BITS}bits)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Only the technician's files: nothing that the tests' libraries would install.
set(CPACK_COMPONENTS_ALL tecnico)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_MONOLITHIC_INSTALL OFF)
include(CPack)
