#!/usr/bin/env python3
"""What a process holds resident, by item: its smaps files (bench/ocioso.sh with
OCIOSO_DETALHE=folder keeps them) side by side, MB resident per item and, in brackets, how much
of it is the process's own (anonymous) memory; the rest are pages of files (code, constants,
fonts) that the system can drop and read again.
Usage: bench/ocioso_itens.py file.smaps..."""
import re
import sys

ITENS = [
    ("Firebird engine (embedded)", r"libEngine12|libfbtrace|libfbintl|fb_lock_|fb_snap"),
    ("ICU (Qt; the engine's character sets)", r"libicu"),
    ("Firebird client", r"libfbclient|libtommath"),
    ("HTTP and TLS (site)", r"libcurl|libssl|libcrypto|libp11|libgnutls|libnghttp|librtmp|"
                            r"libssh|libldap|liblber|libgssapi|libkrb|libk5crypto|libsasl|"
                            r"libpsl|libidn|libunistring|libhogweed|libnettle|libtasn1|libffi|"
                            r"libbrotlienc|p11-kit"),
    ("Qt", r"libQt6"),
    ("text and fonts", r"libharfbuzz|libfreetype|libfontconfig|libexpat|libgraphite|\.ttf|\.otf|"
                       r"\.pcf|fontconfig"),
    ("C and C++ runtime", r"libc\.so|libstdc\+\+|libm\.so|ld-linux|libgcc_s"),
    ("the program's file", r"melkoraAssistente$|bandeja_nua$"),
    ("heap (malloc's main arena)", r"^\[heap\]$"),
    ("other private memory (engine pools, arenas, stacks)", r"^$|^\[stack\]$"),
]


def ler(caminho):
    itens = {}
    atual = None
    for linha in open(caminho):
        if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", linha):
            partes = linha.split(None, 5)
            nome = partes[5].strip() if len(partes) > 5 else ""
            atual = "other files and libraries"
            for item, padrao in ITENS:
                if re.search(padrao, nome):
                    atual = item
                    break
            itens.setdefault(atual, [0, 0])
        elif linha.startswith("Rss:"):
            itens[atual][0] += int(linha.split()[1])
        elif linha.startswith("Anonymous:"):
            itens[atual][1] += int(linha.split()[1])
    return itens


def main():
    arquivos = sys.argv[1:]
    if not arquivos:
        sys.exit(__doc__)
    dados = [ler(a) for a in arquivos]
    nomes = [i for i, _ in ITENS] + ["other files and libraries"]
    largura = max(len(n) for n in nomes) + 2
    print("".join([" " * largura] + ["%22s" % a.split("/")[-1][:21] for a in arquivos]))
    for nome in nomes + ["total"]:
        celulas = []
        for d in dados:
            rss, anon = (sum(v[0] for v in d.values()), sum(v[1] for v in d.values())) \
                if nome == "total" else d.get(nome, [0, 0])
            celulas.append("%12.1f (%5.1f)" % (rss / 1024, anon / 1024))
        print(nome.ljust(largura) + "".join("%22s" % c for c in celulas))


main()
