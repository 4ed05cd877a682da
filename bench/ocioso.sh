#!/usr/bin/env bash
# The assistant idle in the tray: resident memory and CPU over a minute (after its start-up),
# on a demo-like installation with the embedded database. Needs a build (build/melkoraAssistente)
# and Xvfb. Usage: bench/ocioso.sh [seconds, default 60]
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
segundos="${1:-60}"
programa_build="$raiz/build/melkoraAssistente"
[ -x "$programa_build" ] || { echo "ocioso.sh: falta $programa_build (compile antes)" >&2; exit 1; }

run="$(mktemp -d /tmp/melkora-ocioso-XXXXXX)"
pids=()
limpar() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$run"
}
trap limpar EXIT

pasta_erp="$run/melkoraZazivid"
pasta_dados="$run/Servidor"
mkdir -p "$pasta_erp" "$pasta_dados" "$run/Update" "$run/bin"
cp -p "$programa_build" "$pasta_erp/melkoraAssistente"
cp -p "$programa_build" "$run/Update/melkoraAssistente"
cp /bin/sleep "$pasta_erp/melkoraEmpresa.exe"
printf '[IniServidor]\r\nnomearquivo=%s\r\n' "$pasta_dados/melkoraServidor.ini" \
    > "$pasta_erp/melkoraempresa.ini"
# No site: nothing leaves the machine. The updater is present, so the start-up never stops on
# the "cannot download the updater" box and the program really reaches the tray.
printf '[Assistente]\nUsuarioBanco=SYSDBA\n' > "$pasta_erp/melkoraAssistente.conf"
printf '#!/bin/sh\nexit 0\n' > "$run/Update/melkoraAtualizador.exe"
chmod +x "$run/Update/melkoraAtualizador.exe"
printf '[Database]\r\nServidor=\r\npath=%s/\r\nname=MELKORA.FDB\r\n' "$pasta_dados" \
    > "$pasta_dados/melkoraServidor.ini"
{
    echo "create database '$pasta_dados/MELKORA.FDB' user 'SYSDBA';"
    cat "$raiz/sql/erp_schema.sql" "$raiz/sql/demo_dados.sql"
    for extra in "$raiz"/sql/demo/*.sql; do
        [ -e "$extra" ] && cat "$extra"
    done
    echo "commit;"
} | isql-fb -q -b > /dev/null

# The notice file is not opened on a viewer during the measurement.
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

"$pasta_erp/melkoraEmpresa.exe" infinity &
pids+=($!)
DISPLAY=":$numero" PATH="$run/bin:$PATH" "$pasta_erp/melkoraAssistente" 1 2> "$run/stderr.txt" &
pid=$!
pids=("$pid" "${pids[@]}")

sleep 10  # start-up and the first tick
kill -0 "$pid" 2> /dev/null || { echo "ocioso.sh: o programa terminou" >&2; cat "$run/stderr.txt" >&2; exit 1; }
# A message box left open would be measured instead of the tray.
if grep -q '^Aviso do S\|^melkora Assistente: ' "$run/stderr.txt"; then
    echo "ocioso.sh: o programa mostrou uma caixa de mensagem:" >&2
    cat "$run/stderr.txt" >&2
    exit 1
fi

tiques() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
pss() { awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup"; }
hz="$(getconf CLK_TCK)"
rss_inicio="$(rss)"
tiques_inicio="$(tiques)"
sleep "$segundos"
tiques_fim="$(tiques)"
rss_fim="$(rss)"
pss_fim="$(pss)"

echo "idle for ${segundos} s (after a 10 s start-up):"
echo "  resident memory: ${rss_inicio} kB at the start, ${rss_fim} kB at the end (PSS ${pss_fim} kB)"
awk -v t="$((tiques_fim - tiques_inicio))" -v hz="$hz" -v s="$segundos" \
    'BEGIN { printf "  CPU: %.2f s in %d s (%.3f %%)\n", t / hz, s, 100 * t / hz / s }'
