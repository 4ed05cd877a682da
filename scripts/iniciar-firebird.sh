#!/usr/bin/env bash
# Starts the Firebird server on 127.0.0.1:3050 unless something already listens there.
# There is no systemd in CI, so fbguard is started directly.
set -euo pipefail

porta_responde() {
    (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null
}

if porta_responde; then
    exit 0
fi

if [ ! -x /usr/sbin/fbguard ]; then
    echo "iniciar-firebird.sh: /usr/sbin/fbguard não existe (rode scripts/instalar-dependencias.sh)" >&2
    exit 1
fi

mkdir -p /run/firebird3.0
chown firebird:firebird /run/firebird3.0
su -s /bin/sh firebird -c '/usr/sbin/fbguard -daemon -forever'

for _ in $(seq 1 60); do
    if porta_responde; then
        exit 0
    fi
    sleep 0.5
done

echo "iniciar-firebird.sh: o servidor Firebird não respondeu em 127.0.0.1:3050 em 30 s" >&2
exit 1
