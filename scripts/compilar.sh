#!/usr/bin/env bash
# Configures and builds into build/; the program ends up at build/melkoraAssistente.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmake -S "$raiz" -B "$raiz/build" -G "Unix Makefiles"
cmake --build "$raiz/build" -j2
