#!/usr/bin/env bash
# While scripts/demo.sh runs: makes a commercial operation pending in the demo user's department.
# The assistant shows its notice window at its next tick (within 10 s), once. Each run moves the
# waiting operation 23 into the user's department the first time, then adds a new operation.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
run="$raiz/demo/run"
banco="$run/Servidor/MELKORA.FDB"
[ -e "$banco" ] || { echo "demo-pendencia.sh: rode scripts/demo.sh antes" >&2; exit 1; }

# The demo's own Firebird root and lock folder: its engines share the database file with the
# running assistant.
export FIREBIRD="$run/firebird"
export FIREBIRD_LOCK="$run/firebird-lock"
isql-fb -q -b "$banco" -user SYSDBA <<'SQL'
insert into MOV_NF_COMERCIO (ID_NF_COMERCIO, ID_SITUACAO_ORCAMENTO)
    select first 1 (select max(ID_NF_COMERCIO) + 1 from MOV_NF_COMERCIO), 41
    from MOV_NF_COMERCIO where ID_NF_COMERCIO = 23 and ID_SITUACAO_ORCAMENTO = 40;
update MOV_NF_COMERCIO set ID_SITUACAO_ORCAMENTO = 40
    where ID_NF_COMERCIO = 23 and ID_SITUACAO_ORCAMENTO = 49;
commit;
SQL
echo "Operação pendente no departamento do usuário; a janela de aviso aparece em até 10 s."
