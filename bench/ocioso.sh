#!/usr/bin/env bash
# The assistant idle in the tray: resident memory (RSS, PSS) and CPU over a minute after its
# start-up, in turn on the embedded database, through the server on 127.0.0.1:3050, and for a
# bare Qt tray icon (build/bench/bandeja_nua) as the floor, on one X server and tray host.
# The installations are demo-like, with their updater and no site; OCIOSO_SITE=1 adds an
# embedded one whose site is a closed loopback port. Needs a build with the benchmarks
# (build/melkoraAssistente, build/bench/bandeja_nua), Xvfb, and for the server the SYSDBA
# password (MELKORA_TEST_FB_PASSWORD, else /etc/firebird/3.0/SYSDBA.password); without it the
# server is left out. Each program is measured once its start-up is over (the notice written)
# and its first tick has passed. With a second program both are measured in the same run, in
# turns; OCIOSO_VEZES sets the number of turns (default 1). OCIOSO_DETALHE=folder keeps each
# process's smaps and status there.
# Usage: bench/ocioso.sh [seconds, default 60 [program, default build/melkoraAssistente
#        [other program]]]
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
segundos="${1:-60}"
programas=("$(realpath "${2:-$raiz/build/melkoraAssistente}")")
[ $# -ge 3 ] && programas+=("$(realpath "$3")")
for p in "${programas[@]}"; do
    [ -x "$p" ] || { echo "ocioso.sh: falta $p (compile antes)" >&2; exit 1; }
done
vezes="${OCIOSO_VEZES:-1}"
bandeja_nua="$raiz/build/bench/bandeja_nua"
[ -x "$bandeja_nua" ] || { echo "ocioso.sh: falta $bandeja_nua (compile o alvo bandeja_nua)" >&2; exit 1; }
detalhe="${OCIOSO_DETALHE:-}"
[ -z "$detalhe" ] || mkdir -p "$detalhe"

senha="${MELKORA_TEST_FB_PASSWORD:-}"
if [ -z "$senha" ] && [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    senha="$(. /etc/firebird/3.0/SYSDBA.password && echo "${ISC_PASSWORD:-}")"
fi

run="$(mktemp -d /tmp/melkora-ocioso-XXXXXX)"
# The server runs as its own user: it must reach its database folder.
chmod 755 "$run"
pids=()
limpar() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$run"
}
trap limpar EXIT
# The embedded engines lock in a folder of this run, never in the server's.
export FIREBIRD_LOCK="$run/firebird-lock"
mkdir -p "$FIREBIRD_LOCK"

# A loopback port nobody listens on: the site of the OCIOSO_SITE case.
porta_fechada="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"

# instalar folder server program [site]: an ERP installation in `folder` with its own copy of
# `program`, whose database is opened by the embedded engine (server empty) or through the
# server.
instalar() {
    local base="$1" servidor="$2" programa="$3" site="${4:-}"
    local pasta_erp="$base/melkoraZazivid" pasta_dados="$base/Servidor" banco
    mkdir -p "$pasta_erp" "$pasta_dados" "$base/Update"
    cp -p "$programa" "$pasta_erp/melkoraAssistente"
    cp -p "$programa" "$base/Update/melkoraAssistente"
    cp /bin/sleep "$pasta_erp/melkoraEmpresa.exe"
    printf '[IniServidor]\r\nnomearquivo=%s\r\n' "$pasta_dados/melkoraServidor.ini" \
        > "$pasta_erp/melkoraempresa.ini"
    # No site unless asked for, and then a closed loopback port: nothing leaves the machine.
    # The updater is present, so the start-up never stops on the "cannot download the
    # updater" box and the program really reaches the tray.
    printf '[Assistente]\nUsuarioBanco=SYSDBA\n' > "$pasta_erp/melkoraAssistente.conf"
    [ -z "$site" ] || printf 'HostSite=%s\n' "$site" >> "$pasta_erp/melkoraAssistente.conf"
    printf '#!/bin/sh\nexit 0\n' > "$base/Update/melkoraAtualizador.exe"
    chmod +x "$base/Update/melkoraAtualizador.exe"
    printf '[Database]\r\nServidor=%s\r\npath=%s/\r\nname=MELKORA.FDB\r\n' "$servidor" \
        "$pasta_dados" > "$pasta_dados/melkoraServidor.ini"
    if [ -n "$servidor" ]; then
        chmod 777 "$base" "$pasta_dados"
        banco="'$servidor:$pasta_dados/MELKORA.FDB' user 'SYSDBA' password '$senha'"
    else
        banco="'$pasta_dados/MELKORA.FDB' user 'SYSDBA'"
    fi
    {
        echo "create database $banco;"
        cat "$raiz/sql/erp_schema.sql" "$raiz/sql/demo_dados.sql"
        for extra in "$raiz"/sql/demo/*.sql; do
            [ -e "$extra" ] && cat "$extra"
        done
        echo "commit;"
    } | isql-fb -q -b > /dev/null
}

# Cases in turns: every program on the embedded database, then through the server, then with
# a site; the bare tray last.
[ -n "$senha" ] || echo "ocioso.sh: sem a senha do SYSDBA; o servidor fica de fora" >&2
casos=()
for modo in embutido servidor site; do
    [ "$modo" = servidor ] && [ -z "$senha" ] && continue
    [ "$modo" = site ] && [ -z "${OCIOSO_SITE:-}" ] && continue
    for n in "${!programas[@]}"; do
        caso="$modo$((n + 1))"
        case "$modo" in
            embutido) instalar "$run/$caso" "" "${programas[$n]}" ;;
            servidor) instalar "$run/$caso" 127.0.0.1 "${programas[$n]}" ;;
            site) instalar "$run/$caso" "" "${programas[$n]}" "127.0.0.1:$porta_fechada" ;;
        esac
        casos+=("$caso")
    done
done
casos+=(bandeja)

# The notice file is not opened on a viewer during the measurement.
mkdir -p "$run/bin"
printf '#!/bin/sh\nexit 0\n' > "$run/bin/xdg-open"
chmod +x "$run/bin/xdg-open"

numero=90
while [ -e "/tmp/.X$numero-lock" ] || [ -e "/tmp/.X11-unix/X$numero" ]; do
    numero=$((numero + 1))
done
Xvfb ":$numero" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    DISPLAY=":$numero" xdpyinfo > /dev/null 2>&1 && break
    sleep 0.2
done
# A tray host, so the icon is really in a tray.
if command -v trayer > /dev/null; then
    DISPLAY=":$numero" trayer --edge top --align right --widthtype request --height 32 \
        > /dev/null 2>&1 &
    pids+=($!)
    sleep 1
fi

# One ERP stand-in keeps every installation's program running.
"$run/embutido1/melkoraZazivid/melkoraEmpresa.exe" infinity &
pids+=($!)

hz="$(getconf CLK_TCK)"
tiques() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# medir case turn: starts it, waits for the end of its start-up and its first tick, measures it
# idle, ends it. Prints one line.
medir() {
    local caso="$1" vez="$2" pid erros="$run/$1.stderr" t0 t1 rss pss
    local log="$run/log-$caso-$vez"
    case "$caso" in
        embutido* | servidor* | site*)
            local programa="$run/$caso/melkoraZazivid/melkoraAssistente" extra=()
            [[ "$caso" == servidor* ]] && extra=("MELKORA_DB_PASSWORD=$senha")
            env DISPLAY=":$numero" PATH="$run/bin:$PATH" MELKORA_LOG_DIR="$log" "${extra[@]}" \
                "$programa" 1 2> "$erros" &
            ;;
        bandeja)
            DISPLAY=":$numero" "$bandeja_nua" "$raiz"/src/platform/qt/icones/melkora-*.png \
                2> "$erros" &
            ;;
    esac
    pid=$!
    pids=("$pid" "${pids[@]}")
    if [ "$caso" = bandeja ]; then
        sleep 10
    else
        # The start-up ends with the notice written (on a busy disk the product-access rebuild
        # alone may take half a minute); the first tick comes 10 s later.
        for _ in $(seq 1 600); do
            grep -q "aviso gravado em" "$log/melkoraAssistente.log" 2> /dev/null && break
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.5
        done
        sleep 12
    fi
    kill -0 "$pid" 2> /dev/null ||
        { echo "ocioso.sh: $caso terminou" >&2; cat "$erros" >&2; exit 1; }
    # A message box left open would be measured instead of the tray.
    if grep -q '^Aviso do S\|^melkora Assistente: ' "$erros"; then
        echo "ocioso.sh: $caso mostrou uma caixa de mensagem:" >&2
        cat "$erros" >&2
        exit 1
    fi
    t0="$(tiques "$pid")"
    sleep "$segundos"
    t1="$(tiques "$pid")"
    rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
    pss="$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")"
    if [ -n "$detalhe" ]; then
        cp "/proc/$pid/smaps" "$detalhe/$caso-$vez.smaps"
        cp "/proc/$pid/status" "$detalhe/$caso-$vez.status"
    fi
    kill "$pid"
    wait "$pid" 2> /dev/null || true
    pids=("${pids[@]:1}")
    awk -v c="$caso" -v r="$rss" -v p="$pss" -v t="$((t1 - t0))" -v hz="$hz" -v s="$segundos" \
        'BEGIN { printf "  %-10s %8.1f %8.1f %8.3f\n", c, r / 1024, p / 1024, 100 * t / hz / s }'
}

echo "idle for ${segundos} s, each after its start-up and first tick (MB; CPU in %):"
for n in "${!programas[@]}"; do
    echo "  program $((n + 1)): ${programas[$n]}"
done
echo "  case            RSS      PSS      CPU"
for vez in $(seq 1 "$vezes"); do
    for caso in "${casos[@]}"; do
        medir "$caso" "$vez"
    done
done
