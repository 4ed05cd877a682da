#!/usr/bin/env bash
# Fails unless the Firebird server on 127.0.0.1:3050 still answers an attach: it makes a
# database through the server and drops it again within 60 s (a client stuck on the server is
# killed then). An engine that left the server's lock folder in a bad state makes the server
# refuse every attach ("connection rejected by remote interface") or hang until it is restarted.
set -euo pipefail

arquivo_senha=/etc/firebird/3.0/SYSDBA.password
senha="${MELKORA_TEST_FB_PASSWORD:-}"
if [ -z "$senha" ] && [ -r "$arquivo_senha" ]; then
    senha="$(. "$arquivo_senha" && echo "${ISC_PASSWORD:-}")"
fi
if [ -z "$senha" ]; then
    echo "verificar-firebird.sh: sem a senha do SYSDBA ($arquivo_senha)" >&2
    exit 1
fi

pasta="$(mktemp -d)"
trap 'rm -rf "$pasta"' EXIT
chmod 777 "$pasta"  # the server writes the file as its own user

# The password travels in the environment, not on a command line that ps shows.
if saida="$(printf "create database '127.0.0.1:%s/verifica.fdb';\ndrop database;\n" "$pasta" |
    ISC_USER=SYSDBA ISC_PASSWORD="$senha" timeout -k 5 60 isql-fb -q -b 2>&1)"; then
    echo "verificar-firebird.sh: o servidor Firebird em 127.0.0.1:3050 atende"
    exit 0
fi
echo "verificar-firebird.sh: o servidor Firebird em 127.0.0.1:3050 não atende mais: ${saida:-sem resposta em 60 s}" >&2
exit 1
