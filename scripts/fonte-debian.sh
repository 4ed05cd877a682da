#!/usr/bin/env bash
# Unpacks a Debian source package (with Debian's patches) into a folder, through an apt
# configuration of its own: the machine's package sources as deb-src entries, kept under the
# folder. The machine's own apt settings are read, never changed.
# Uso: fonte-debian.sh PACOTE PASTA
set -euo pipefail

pacote="$1"
pasta="$(mkdir -p "$2" && cd "$2" && pwd)"
apt_dir="$pasta/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: >"$apt_dir/sources.list"

# One-line sources: every "deb" line also as "deb-src". deb822 sources: the same stanzas with
# Types: deb-src.
fontes=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
for arquivo in "${fontes[@]}"; do
    [ -f "$arquivo" ] || continue
    case "$arquivo" in
        *.list)
            sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$arquivo" >>"$apt_dir/sources.list"
            ;;
        *.sources)
            sed 's/^Types:.*/Types: deb-src/' "$arquivo" \
                >"$apt_dir/sources.list.d/$(basename "$arquivo")"
            ;;
    esac
done

opcoes=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
)
# A source that has no deb-src index fails its part of the update; the others still count.
apt-get "${opcoes[@]}" update -qq || true
cd "$pasta"
apt-get "${opcoes[@]}" source -qq "$pacote"
