#!/usr/bin/env bash
# Lays out a demo ERP installation under demo/run/ (embedded database, no server) and starts
# the assistant in it as the ERP would: "melkoraAssistente 1" while the ERP process runs.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"

scripts/instalar-dependencias.sh
# Only the program, in a build folder of the demo's own: no tests are built for it.
cmake -S "$raiz" -B "$raiz/build-demo" -G "Unix Makefiles" -DMELKORA_TESTS=OFF
cmake --build "$raiz/build-demo" -j2 --target melkoraAssistente

run="$raiz/demo/run"
pasta_erp="$run/melkoraZazivid"
pasta_dados="$run/Servidor"
pasta_update="$run/Update"
pasta_emails="$run/Emails"
banco="$pasta_dados/MELKORA.FDB"
programa="$pasta_erp/melkoraAssistente"

# SQL text literal: quotes doubled.
literal_sql() {
    printf "'%s'" "${1//\'/\'\'}"
}

echo "Montando a instalação de demonstração em $run"
rm -rf "$run"
mkdir -p "$pasta_erp" "$pasta_dados" "$pasta_update" "$pasta_emails/Caixa de Saída"

# ERP program folder: the assistant, the ERP's executable and INI, the NF-e monitor.
cp -p build-demo/melkoraAssistente "$programa"
cp /bin/sleep "$pasta_erp/melkoraEmpresa.exe"
: > "$pasta_erp/melkoraMonitorDanfe.exe"
printf '[IniServidor]\r\nnomearquivo=%s\r\n' "$pasta_dados/melkoraServidor.ini" \
    > "$pasta_erp/melkoraempresa.ini"
# The embedded database needs no password; no site is configured, so nothing leaves the machine
# and the version check stays silent.
printf '[Assistente]\nUsuarioBanco=SYSDBA\n' \
    > "$pasta_erp/melkoraAssistente.conf"

# A Firebird root of the demo's own in SuperClassic mode: the embedded engines of several
# processes then share the database file, so scripts/demo-pendencia.sh can change it while the
# assistant holds it open. The character sets are copied: the engine loads no module from
# outside its root. Its lock folder is the demo's own too, so it never waits on, or holds up,
# another Firebird of the machine.
raiz_fb="/usr/lib/$(uname -m)-linux-gnu/firebird/3.0"
mkdir -p "$run/firebird"
for item in "$raiz_fb"/*; do
    case "$(basename "$item")" in
        firebird.conf | intl) ;;
        *) ln -s "$item" "$run/firebird/" ;;
    esac
done
cp -rL "$raiz_fb/intl" "$run/firebird/intl"
{ cat "$raiz_fb/firebird.conf"; echo "ServerMode = SuperClassic"; } > "$run/firebird/firebird.conf"
export FIREBIRD="$run/firebird"
export FIREBIRD_LOCK="$run/firebird-lock"
mkdir -p "$FIREBIRD_LOCK"

# ERP data folder: server INI and database.
printf '[Database]\r\nServidor=\r\npath=%s/\r\nname=MELKORA.FDB\r\n' "$pasta_dados" \
    > "$pasta_dados/melkoraServidor.ini"
{
    echo "create database $(literal_sql "$banco") user 'SYSDBA';"
    cat sql/erp_schema.sql
    cat sql/demo_dados.sql
    for extra in sql/demo/*.sql; do
        [ -e "$extra" ] && cat "$extra"
    done
    echo "update TAB_PARAMETRO set NM_PASTA_EMAIL = $(literal_sql "$pasta_emails");"
    echo "commit;"
} | isql-fb -q -b

# E-mail outbox: one message stuck for two hours, one just written.
touch -d '2 hours ago' "$pasta_emails/Caixa de Saída/mensagem-antiga.cfe"
touch "$pasta_emails/Caixa de Saída/mensagem-nova.cfe"

# Update folder: the same program with the same time (no update due) and an updater stand-in.
cp -p build-demo/melkoraAssistente "$pasta_update/melkoraAssistente"
# The stand-in logs its arguments and does what the maker's updater is relied on to do: it
# leaves the program file equal to the copy, with the copy's time ("§" stands for a blank).
cat > "$pasta_update/melkoraAtualizador.exe" <<'EOF'
#!/bin/sh
echo "melkoraAtualizador (demonstração) chamado com: $*" >&2
echo "$*" >> "$(dirname "$0")/melkoraAtualizador.log"
for a in "$@"; do
    case "$a" in
        @M*) m=$(printf '%s' "${a#@M}" | sed 's/§/ /g') ;;
        @E*) e=$(printf '%s' "${a#@E}" | sed 's/§/ /g') ;;
        @A*) n="${a#@A}" ;;
    esac
done
if [ -n "$m" ] && [ -n "$e" ] && [ -n "$n" ] && [ -f "$m/$n" ]; then
    cp -p "$m/$n" "$e/$n.novo" && mv -f "$e/$n.novo" "$e/$n"
fi
EOF
chmod +x "$pasta_update/melkoraAtualizador.exe"

pids=()
# Each process is ended and waited for in the reverse order of its start: the program leaves
# while its display and the ERP stand-in still exist, and the tray host before the display.
limpar() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap limpar EXIT
trap 'exit 130' INT TERM

# The ERP stand-in: its executable is named melkoraEmpresa.exe, which keeps the assistant alive.
"$pasta_erp/melkoraEmpresa.exe" infinity &
pids+=($!)
pid_erp=$!

if [ -z "${DISPLAY:-}" ]; then
    numero=77
    while [ -e "/tmp/.X$numero-lock" ] || [ -e "/tmp/.X11-unix/X$numero" ]; do
        numero=$((numero + 1))
    done
    export DISPLAY=":$numero"
    Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do
        if xdpyinfo >/dev/null 2>&1; then
            break
        fi
        sleep 0.2
    done
    xdpyinfo >/dev/null 2>&1 || { echo "demo.sh: o Xvfb não subiu em $DISPLAY" >&2; exit 1; }
    # A tray host, so the notification-area icon has somewhere to live.
    trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
        >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
    cat <<EOF

Sem DISPLAY: a demonstração roda num Xvfb em $DISPLAY, com o trayer como bandeja.
Para ver a tela, em outro terminal:
    xwd -root -display $DISPLAY -out tela.xwd        (ou: import -window root -display $DISPLAY tela.png)
EOF
fi

cat <<EOF

O ERP de demonstração (melkoraEmpresa.exe, PID $pid_erp) está em execução.
O aviso do dia fica em $pasta_erp/melkoraAssistenteMSG.txt
Para encerrar o assistente: Ctrl-C, o menu "Sair" do ícone, "kill $pid_erp" (o ERP termina)
ou DESCONECTAR na primeira linha de $pasta_dados/Conectado.txt (em até 10 s).
Para ver a janela de operações pendentes do departamento: scripts/demo-pendencia.sh

EOF

# The demo user is Brazilian: counts and amounts in the notice follow pt_BR's separators.
if ! locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    localedef -i pt_BR -c -f UTF-8 pt_BR.UTF-8 >/dev/null 2>&1 || true
fi
if locale -a 2>/dev/null | grep -qi '^pt_BR\.utf-\?8$'; then
    export LANG=pt_BR.UTF-8
    unset LC_ALL LC_NUMERIC LC_TIME
fi

# Started in the background and waited for, so that Ctrl-C or a TERM reaches the traps at once
# and the program is ended with the rest.
"$programa" 1 &
pid_programa=$!
pids+=("$pid_programa")
status=0
wait "$pid_programa" || status=$?
echo "melkoraAssistente terminou (código $status)"
exit "$status"
