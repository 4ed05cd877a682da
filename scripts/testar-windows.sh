#!/usr/bin/env bash
# Builds the Windows program and its tests with mingw-w64 for 64-bit Windows into build-windows/
# and for 32-bit Windows into build-windows32/, and runs both under Wine on a virtual X server,
# in one prefix (wine64 and wine32 run the two bitnesses side by side): every test program, the
# end-to-end suite with each Firebird client of the cache of the build's bitness, through the
# server and through the embedded engine, and the technician's zip of each build.
# Run as root after scripts/compilar.sh: the tests' loopback HTTP(S) servers are a Linux program
# of build/. Leaves nothing running.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"
inicio=$SECONDS

pacotes=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils wine wine64 wine32:i386 xvfb
    xauth trayer unzip
    xdotool cmake make ccache googletest firebird-dev dpkg-dev ca-certificates
    osslsigncode
    locales  # the locale sources that the code-page test compiles with localedef
)
# The 32-bit Wine comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt-get update
fi
"$raiz/scripts/instalar-pacotes.sh" "${pacotes[@]}"

cmake -S "$raiz" -B "$raiz/build-windows" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake"
cmake --build "$raiz/build-windows" -j2
cmake -S "$raiz" -B "$raiz/build-windows32" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64-i686.cmake"
cmake --build "$raiz/build-windows32" -j2

# Windows Firebird clients for the end-to-end tests (a cache outside the repository).
scripts/clientes-firebird-windows.sh

# Configured again so that its revision is the current one, as in build-windows/.
cmake -S "$raiz" -B "$raiz/build" -G "Unix Makefiles" >/dev/null
# The Linux program, to compare --version with, the tests' servers and the end-to-end tests,
# which look at the Windows program from here.
cmake --build "$raiz/build" -j2 --target melkoraAssistente servidor_testes_windows \
    tests_e2e_windows

# Wine: a prefix of its own in the build folder, shared by both builds (a 64-bit prefix runs
# 32-bit programs too), no questions about Mono or Gecko, no messages.
export WINEPREFIX="$raiz/build-windows/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"

xvfb_pid=""
servidor_pid=""
parar_servidores() {
    if [ -n "$servidor_pid" ]; then
        exec {servidor_entrada}>&- || true
        wait "$servidor_pid" 2>/dev/null || true
        servidor_pid=""
    fi
}
encerrar() {
    # Ends what this script started, each by its own id.
    parar_servidores
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap encerrar EXIT

# A virtual X server on the first free display.
for numero in $(seq 91 140); do
    [ -e "/tmp/.X$numero-lock" ] || [ -e "/tmp/.X11-unix/X$numero" ] && continue
    Xvfb ":$numero" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$numero" ] && break
        sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$numero" ]; then
        export DISPLAY=":$numero"
        break
    fi
    xvfb_pid=""
done
if [ -z "${DISPLAY:-}" ] || [ -z "$xvfb_pid" ]; then
    echo "testar-windows.sh: não foi possível iniciar o Xvfb" >&2
    exit 1
fi
wineboot --init >/dev/null 2>&1

clientes="${MELKORA_FBCLIENT_CACHE:-/var/cache/melkora-fbclient}"
versoes=(3.0.14.4 4.0.7.4 5.0.4.4)

# The tests that a gtest program skipped, each with its reason, from its output: none is
# skipped without a word.
pulados() {
    awk '
        { sub(/^[0-9]+: /, "") }  # the lines of a ctest log may start with the test number
        /^\[ RUN      \] / { motivo = ""; lendo = 0; next }
        /: Skipped$/ { lendo = 1; next }
        /^\[  SKIPPED \] / && NF >= 6 && $4 !~ /^[0-9]/ {
            print "  pulado: " $4 ": " (motivo == "" ? "(sem motivo)" : motivo); lendo = 0; next
        }
        lendo && motivo == "" && $0 != "" { motivo = $0 }
    ' "$1"
}

# The loopback servers; their addresses and the test authority go into the tests' environment.
# They sign copies of `programa` (a Windows program of the build) for the Authenticode tests.
iniciar_servidores() {
    local programa="$1" nome valor
    coproc SERVIDOR {
        exec "$raiz/build/tests/servidor_testes_windows" "$programa"
    }
    servidor_pid=$SERVIDOR_PID
    servidor_entrada=${SERVIDOR[1]}
    servidor_saida=${SERVIDOR[0]}
    unset MELKORA_TESTE_HOST
    while IFS='=' read -r -t 30 nome valor <&"$servidor_saida"; do
        [ "$nome" = pronto ] && break
        case "$nome" in
            MELKORA_TESTE_CA | MELKORA_TESTE_ASSINADOS) export "$nome=$(winepath -w "$valor")" ;;
            MELKORA_TESTE_*) export "$nome=$valor" ;;
        esac
    done
    if [ -z "${MELKORA_TESTE_HOST:-}" ]; then
        echo "testar-windows.sh: os servidores de teste não começaram" >&2
        exit 1
    fi
}

# The technician's zip of a build (CPack): built, unpacked, holding exactly its four files, and
# its .exe, of the build's bitness, answering --version under Wine like the build's own.
testar_pacote() {
    local pasta="$1" bits="$2" versao="$3" formato
    rm -rf "$pasta/pacote"
    cpack --config "$pasta/CPackConfig.cmake" -B "$pasta/pacote" >/dev/null
    local zip=("$pasta"/pacote/melkoraAssistente-*-windows-"${bits}"bits.zip)
    if [ ! -f "${zip[0]}" ]; then
        echo "testar-windows.sh: o pacote de $bits bits não foi gerado em $pasta/pacote" >&2
        exit 1
    fi
    unzip -q "${zip[0]}" -d "$pasta/pacote/aberto"
    local conteudo esperado
    conteudo="$(cd "$pasta/pacote/aberto" && find . -type f | sort)"
    local topo
    topo="./$(basename "${zip[0]}" .zip)"
    esperado="$(printf '%s\n' "$topo/LEIA-ME.txt" "$topo/melkoraAssistente.com" \
        "$topo/melkoraAssistente.conf" "$topo/melkoraAssistente.exe" | sort)"
    if [ "$conteudo" != "$esperado" ]; then
        echo "testar-windows.sh: o pacote de $bits bits traz:" >&2
        echo "$conteudo" >&2
        exit 1
    fi
    local objdump
    case "$bits" in
        32) formato=pei-i386 objdump=i686-w64-mingw32-objdump ;;
        *) formato=pei-x86-64 objdump=x86_64-w64-mingw32-objdump ;;
    esac
    if ! "$objdump" -f "$pasta/pacote/aberto/$topo/melkoraAssistente.exe" | grep -q "$formato"; then
        echo "testar-windows.sh: o .exe do pacote de $bits bits não é $formato" >&2
        exit 1
    fi
    if [ "$(wine "$pasta/pacote/aberto/$topo/melkoraAssistente.exe" --version)" != "$versao" ]; then
        echo "testar-windows.sh: o .exe do pacote de $bits bits não responde '$versao'" >&2
        exit 1
    fi
    echo "Pacote de $bits bits: $(basename "${zip[0]}"), $(du -k "${zip[0]}" | cut -f1) KiB"
}

# One build, all of it under Wine: --version, its test programs (the real-client tests once
# more with each other client of its bitness), the end-to-end suite and its zip.
testar_compilacao() {
    local pasta="$1" arquitetura="$2" bits="$3"
    local registro="$pasta/testes-wine" versao esperado versao_cliente
    echo "== Windows $bits bits ($pasta)"

    # --version answers like the Linux program, before anything else starts.
    versao="$(wine "$pasta/melkoraAssistente.exe" --version)"
    echo "Windows $bits bits: $versao"
    if [ -x "$raiz/build/melkoraAssistente" ]; then
        esperado="$("$raiz/build/melkoraAssistente" --version)"
        if [ "$versao" != "$esperado" ]; then
            echo "testar-windows.sh: --version ($bits bits) difere do Linux: '$esperado'" >&2
            exit 1
        fi
    elif [[ ! "$versao" =~ ^melkora\ Assistente\ [0-9.]+\ \(revisão\ [0-9a-z]+\)$ ]]; then
        echo "testar-windows.sh: --version inesperado ($bits bits)" >&2
        exit 1
    fi

    # A real client of the build's bitness for the Windows database tests (Firebird 3; 4 and 5
    # below). Each folder as Wine names it.
    local cliente_padrao="$clientes/${versoes[0]}/$arquitetura"
    if [ -f "$cliente_padrao/fbclient.dll" ]; then
        export MELKORA_TESTE_FBCLIENT="$(winepath -w "$cliente_padrao")"
    else
        unset MELKORA_TESTE_FBCLIENT
        echo "testar-windows.sh: sem $cliente_padrao/fbclient.dll: os testes do cliente real" \
            "serão pulados ($bits bits)"
    fi
    testar_pacote "$pasta" "$bits" "$versao"
    iniciar_servidores "$pasta/tests/auxiliar.exe"

    ctest --test-dir "$pasta" --output-on-failure --no-tests=error -O "$registro-ctest.log"
    pulados "$registro-ctest.log"
    for versao_cliente in "${versoes[@]:1}"; do
        if [ ! -f "$clientes/$versao_cliente/$arquitetura/fbclient.dll" ]; then
            echo "testar-windows.sh: sem o cliente $versao_cliente ($arquitetura) no cache:" \
                "seus testes do cliente real não rodam ($bits bits)"
            continue
        fi
        echo "-- cliente $versao_cliente ($bits bits)"
        # Fresh servers: the relay stays frozen once a test has frozen it.
        parar_servidores
        iniciar_servidores "$pasta/tests/auxiliar.exe"
        MELKORA_TESTE_FBCLIENT="$(winepath -w "$clientes/$versao_cliente/$arquitetura")" \
            wine "$pasta/tests/tests_platform_windows.exe" --gtest_color=no \
            --gtest_filter='ClienteWindows.*' >"$registro-$versao_cliente.log" 2>&1 || {
            cat "$registro-$versao_cliente.log"
            exit 1
        }
        grep -E '^\[  (PASSED|SKIPPED|FAILED) ' "$registro-$versao_cliente.log" || true
        pulados "$registro-$versao_cliente.log"
    done

    # The program itself, end to end: a desktop of its own with a tray host, and a Wine
    # session of its own on it (the one above goes first). Screenshots in
    # build-windows*/artefatos/. Its database through the server with each client of the
    # build's bitness, and opened in-process by each embedded runtime of that bitness.
    local lista="" embarcados="" v
    for v in "${versoes[@]}"; do
        lista+="${lista:+:}$clientes/$v/$arquitetura"
        embarcados+="${embarcados:+:}$clientes/embarcado/$v/$arquitetura"
    done
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    MELKORA_WINDOWS_BUILD="$pasta" MELKORA_CLIENTES_FIREBIRD="$lista" \
        MELKORA_EMBARCADOS_FIREBIRD="$embarcados" \
        "$raiz/build/tests/tests_e2e_windows" --gtest_color=no 2>&1 | tee "$registro-e2e.log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
    pulados "$registro-e2e.log"
    parar_servidores
}

testar_compilacao "$raiz/build-windows" win32-x86-64 64
testar_compilacao "$raiz/build-windows32" win32-x86 32

# The 32-bit program needs no DLL but the system's (it loads the client library by name at run
# time) and never asks for the newer clients' interface.
exe32="$raiz/build-windows32/melkoraAssistente.exe"
importadas32="$(i686-w64-mingw32-objdump -p "$exe32" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'A-Z' 'a-z' | sort -u)"
for dll in $importadas32; do
    case "$dll" in
        kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | ole32.dll | \
            oleaut32.dll | comctl32.dll | comdlg32.dll | winhttp.dll | ws2_32.dll | crypt32.dll | \
            wintrust.dll | shlwapi.dll | version.dll | msvcrt.dll | bcrypt.dll | msimg32.dll | \
            uxtheme.dll | api-ms-win-*.dll) ;;
        *)
            echo "testar-windows.sh: $exe32 importa $dll" >&2
            exit 1
            ;;
    esac
done
if strings -a "$exe32" | grep -q fb_get_master_interface; then
    echo "testar-windows.sh: $exe32 procura fb_get_master_interface (só Firebird 3 ou mais novo)" >&2
    exit 1
fi

echo "testar-windows.sh: $((SECONDS - inicio)) s"
