#!/usr/bin/env bash
# The login's cost of the site: the real program started on a demo-like installation (embedded
# database, updater present) against a loopback site that (a) answers fast, (b) is a closed
# port, (c) accepts and never answers, (d) drops the packets (a full listen queue); the time
# from the start until the notice file is written, three runs each, and each median against
# the fast site's. Needs Xvfb and python3.
# Usage: bench/inicio.sh [program [earlier program]]   (default build/melkoraAssistente; with a
# second program, both are measured in the same run, side by side). INICIO_VEZES sets the runs
# per case, INICIO_REGISTRO=file keeps the log, INICIO_ESCRITA=async turns forced writes off.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
programas=("${1:-$raiz/build/melkoraAssistente}")
[ $# -ge 2 ] && programas+=("$2")
for p in "${programas[@]}"; do
    [ -x "$p" ] || { echo "inicio.sh: falta $p (compile antes)" >&2; exit 1; }
done
vezes="${INICIO_VEZES:-3}"

run="$(mktemp -d /tmp/melkora-inicio-XXXXXX)"
pids=()
limpar() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "${INICIO_REGISTRO:-}" ] && cp "$run/log/melkoraAssistente.log" "$INICIO_REGISTRO"
    rm -rf "$run"
}
trap limpar EXIT
# The embedded engines lock in a folder of this run, never in the server's.
export FIREBIRD_LOCK="$run/firebird-lock"
mkdir -p "$FIREBIRD_LOCK"

pasta_dados="$run/Servidor"
mkdir -p "$pasta_dados" "$run/bin"
{
    echo "create database '$pasta_dados/MELKORA.FDB' user 'SYSDBA';"
    cat "$raiz/sql/erp_schema.sql" "$raiz/sql/demo_dados.sql"
    for extra in "$raiz"/sql/demo/*.sql; do
        [ -e "$extra" ] && cat "$extra"
    done
    echo "commit;"
} | isql-fb -q -b > /dev/null
# On a disk that other jobs keep busy the product-access rebuild's commits wait for it, and
# that wait hides the site's: INICIO_ESCRITA=async turns forced writes off on this run's copy.
if [ "${INICIO_ESCRITA:-}" = async ]; then
    gfix -write async "$pasta_dados/MELKORA.FDB" -user SYSDBA
fi
versao="$(echo "select coalesce(versao_erp, 'Versao Inicial') from tab_parametro;" |
    isql-fb -q "$pasta_dados/MELKORA.FDB" -user SYSDBA | awk 'NF {v = $0} END {print v}' |
    sed 's/ *$//')"

# The notice file is not opened on a viewer during the measurement.
printf '#!/bin/sh\nexit 0\n' > "$run/bin/xdg-open"
chmod +x "$run/bin/xdg-open"

# The four sites, on loopback only.
cat > "$run/sites.py" <<'PY'
import http.server, socket, sys, threading, time, urllib.parse
versao = sys.argv[1]
saida = open(sys.argv[2], "w")

class Rapido(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        alvo = "/update/Atualizacao/melkora%20Vuzuvov/" + urllib.parse.quote(versao, safe="") + ".ERP"
        corpo = b"ok" if self.path == alvo else b""
        self.send_response(200 if self.path in (alvo, "/") else 404)
        self.send_header("Content-Length", str(len(corpo)))
        self.end_headers()
        self.wfile.write(corpo)
    def log_message(self, *a):
        pass

rapido = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Rapido)
threading.Thread(target=rapido.serve_forever, daemon=True).start()

fechado = socket.socket(); fechado.bind(("127.0.0.1", 0)); porta_fechada = fechado.getsockname()[1]
fechado.close()

calado = socket.socket(); calado.bind(("127.0.0.1", 0)); calado.listen(64)
abertas = []
def aceitar():
    while True:
        abertas.append(calado.accept()[0])
threading.Thread(target=aceitar, daemon=True).start()

cheio = socket.socket(); cheio.bind(("127.0.0.1", 0)); cheio.listen(0)
ocupantes = []
for _ in range(2):  # fills the queue; later handshakes get no answer at all
    c = socket.socket(); c.setblocking(False)
    try:
        c.connect(("127.0.0.1", cheio.getsockname()[1]))
    except BlockingIOError:
        pass
    ocupantes.append(c)

saida.write("rapido 127.0.0.1:%d\n" % rapido.server_address[1])
saida.write("fechado 127.0.0.1:%d\n" % porta_fechada)
saida.write("calado 127.0.0.1:%d\n" % calado.getsockname()[1])
saida.write("descarta 127.0.0.1:%d\n" % cheio.getsockname()[1])
saida.close()
while True:
    time.sleep(3600)
PY
python3 "$run/sites.py" "$versao" "$run/sites.txt" &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$run/sites.txt" ] && break; sleep 0.1; done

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

# One installation per program, with its own database copy, its copy in the update folder and
# an updater present, so the start goes straight through.
instalar() {  # folder, program
    mkdir -p "$1/melkoraZazivid" "$1/Servidor" "$1/Update"
    cp -p "$2" "$1/melkoraZazivid/melkoraAssistente"
    cp -p "$2" "$1/Update/melkoraAssistente"
    printf '#!/bin/sh\nexit 0\n' > "$1/Update/melkoraAtualizador.exe"
    chmod +x "$1/Update/melkoraAtualizador.exe"
    cp "$pasta_dados/MELKORA.FDB" "$1/Servidor/MELKORA.FDB"
    printf '[Database]\r\nServidor=\r\npath=%s/\r\nname=MELKORA.FDB\r\n' "$1/Servidor" \
        > "$1/Servidor/melkoraServidor.ini"
    printf '[IniServidor]\r\nnomearquivo=%s\r\n' "$1/Servidor/melkoraServidor.ini" \
        > "$1/melkoraZazivid/melkoraempresa.ini"
}

# Seconds from the start until the notice file exists; the program is then ended.
medir() {  # folder, site host
    local pasta="$1/melkoraZazivid" aviso="$1/melkoraZazivid/melkoraAssistenteMSG.txt"
    rm -f "$aviso"
    printf '[Assistente]\nUsuarioBanco=SYSDBA\nHostSite=%s\n' "$2" > "$pasta/melkoraAssistente.conf"
    local inicio fim pid
    inicio="$(date +%s.%N)"
    DISPLAY=":$numero" PATH="$run/bin:$PATH" MELKORA_LOG_DIR="$run/log" MELKORA_HOST_SITE="$2" \
        "$pasta/melkoraAssistente" 1 2> /dev/null &
    pid=$!
    local limite=$((SECONDS + 60))
    while [ ! -e "$aviso" ] && kill -0 "$pid" 2> /dev/null && [ $SECONDS -lt $limite ]; do
        sleep 0.01
    done
    fim="$(date +%s.%N)"
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    [ -e "$aviso" ] || {
        echo "inicio.sh: $pasta/melkoraAssistente não gravou o aviso; o registro:" >&2
        tail -5 "$run/log/melkoraAssistente.log" >&2
        exit 1
    }
    # How long the version check waited for the site once the database work was done.
    local espera
    espera="$(sed -n "s/.*\[$pid\] INFO verificação VerificarVersaoSistema: .* em \([0-9]*\) ms$/\1/p" \
        "$run/log/melkoraAssistente.log" | tail -1)"
    echo "$(echo "$fim - $inicio" | bc) ${espera:-0}"
}

mediana() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

declare -A rotulo=([rapido]="(a) answers fast" [fechado]="(b) closed port"
    [calado]="(c) accepts, never answers" [descarta]="(d) drops the packets")
for i in "${!programas[@]}"; do
    instalar "$run/p$i" "${programas[$i]}"
done
declare -A tempos esperas
for caso in rapido fechado calado descarta; do
    host="$(awk -v c="$caso" '$1 == c {print $2}' "$run/sites.txt")"
    for _ in $(seq 1 "$vezes"); do
        for i in "${!programas[@]}"; do  # interleaved, so both see the same machine
            read -r tempo espera <<< "$(medir "$run/p$i" "$host")"
            tempos[$caso,$i]+="$tempo "
            esperas[$caso,$i]+="$espera "
        done
    done
done

echo "start-up until the notice file is written (s), $vezes runs each; x = median / (a)'s median"
for i in "${!programas[@]}"; do
    echo "${programas[$i]}:"
    # shellcheck disable=SC2086
    base="$(mediana ${tempos[rapido,$i]})"
    for caso in rapido fechado calado descarta; do
        # shellcheck disable=SC2086
        m="$(mediana ${tempos[$caso,$i]})"
        printf '  %-28s %s  median %.2f  x%.2f  (+%.2f s)\n' "${rotulo[$caso]}" \
            "$(printf '%.2f ' ${tempos[$caso,$i]})" "$m" "$(echo "$m / $base" | bc -l)" \
            "$(echo "$m - $base" | bc -l)"
        # shellcheck disable=SC2086
        printf '  %-28s %s ms  median %s ms\n' "  wait at the version check" \
            "${esperas[$caso,$i]% }" "$(mediana ${esperas[$caso,$i]})"
    done
done
