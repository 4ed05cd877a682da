#!/usr/bin/env bash
# escala_bench against a Firebird server of its own: the same binary and settings as the
# machine's server (/usr/sbin/firebird, /etc/firebird/3.0/firebird.conf, a copy of its security
# database, hence the same SYSDBA password), on another loopback port and lock folder, so that
# no other database (tests, other jobs) shares the server's figures. Stops it at the end.
# Needs root (the security database is readable by root and firebird only) and a build with
# the benchmarks (build/bench/escala_bench).
# Usage: bench/escala.sh [escala_bench's arguments...]    ESCALA_PORTA sets the port (3051)
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$raiz/build/bench/escala_bench"
porta="${ESCALA_PORTA:-3051}"
[ -x "$bench" ] || { echo "escala.sh: falta $bench (compile o alvo escala_bench)" >&2; exit 1; }
fbroot="$(dirname "$(readlink -f /usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg)")"
seguranca=/var/lib/firebird/3.0/system/security3.fdb
[ -r "$seguranca" ] || { echo "escala.sh: não consigo ler $seguranca" >&2; exit 1; }
if (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; then
    echo "escala.sh: a porta $porta já está em uso" >&2
    exit 1
fi

raiz_fb="$(mktemp -d /tmp/melkora-escala-XXXXXX)"
pid=""
limpar() {
    if [ -n "$pid" ]; then
        # It takes SIGTERM but may not end on it; its databases are temporary anyway.
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 20); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.25
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$raiz_fb"
}
trap limpar EXIT

for f in "$fbroot"/*; do
    case "$(basename "$f")" in
    firebird.conf | databases.conf) ;;
    *) ln -s "$f" "$raiz_fb/" ;;
    esac
done
cp "$seguranca" "$raiz_fb/security3.fdb"
{
    cat /etc/firebird/3.0/firebird.conf
    printf '\nRemoteServicePort = %s\nRemoteBindAddress = 127.0.0.1\n' "$porta"
} >"$raiz_fb/firebird.conf"
printf 'security.db = %s/security3.fdb\n{\n\tRemoteAccess = false\n\tDefaultDbCachePages = 50\n}\n' \
    "$raiz_fb" >"$raiz_fb/databases.conf"
mkdir "$raiz_fb/lock"

(cd "$raiz_fb" && FIREBIRD="$raiz_fb" FIREBIRD_LOCK="$raiz_fb/lock" exec /usr/sbin/firebird \
    >"$raiz_fb/firebird.log" 2>&1) &
pid=$!
for _ in $(seq 1 40); do
    (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null && break
    sleep 0.25
done
(exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null ||
    { echo "escala.sh: o servidor não respondeu na porta $porta" >&2; cat "$raiz_fb/firebird.log" >&2; exit 1; }

if [ -z "${MELKORA_TEST_FB_PASSWORD:-}" ] && [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    MELKORA_TEST_FB_PASSWORD="$(. /etc/firebird/3.0/SYSDBA.password && echo "${ISC_PASSWORD:-}")"
    export MELKORA_TEST_FB_PASSWORD
fi
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$bench" "$@" --porta="$porta"
