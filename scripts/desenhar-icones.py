#!/usr/bin/env python3
"""Draws the program's icon (a rounded blue square with a white "m") as PNG files.

The images are committed under src/platform/qt/icones/; run this again only to change them:
    python3 scripts/desenhar-icones.py
"""
import math
import os
import struct
import zlib

TAMANHOS = (16, 22, 32, 48, 128)
AMOSTRAS = 8  # per pixel side, for smooth edges
AZUL_CLARO = (0x2f, 0x7f, 0xe0)
AZUL_ESCURO = (0x14, 0x4f, 0xa8)


def dentro_quadrado(x, y, raio):
    """Rounded square over [0.04, 0.96]."""
    a, b = 0.04, 0.96
    cx = min(max(x, a + raio), b - raio)
    cy = min(max(y, a + raio), b - raio)
    return a <= x <= b and a <= y <= b and (x - cx) ** 2 + (y - cy) ** 2 <= raio ** 2


def dentro_m(x, y, traco):
    """A geometric lower-case m: three stems joined by two arches."""
    esquerda, direita, topo, base = 0.20, 0.80, 0.28, 0.76
    passo = (direita - esquerda - traco) / 2
    hastes = [esquerda + i * passo for i in range(3)]
    raio = (passo + traco) / 2
    centro_y = topo + raio
    if hastes[0] <= x <= hastes[0] + traco and topo + traco / 2 <= y <= base:
        return True
    for i in (1, 2):
        if hastes[i] <= x <= hastes[i] + traco and centro_y <= y <= base:
            return True
    for i in (0, 1):
        centro_x = hastes[i] + raio
        d = math.hypot(x - centro_x, y - centro_y)
        if y <= centro_y and raio - traco <= d <= raio:
            return True
    return False


def desenhar(tamanho):
    traco = 0.15 if tamanho <= 22 else 0.12
    raio = 0.2
    linhas = []
    for py in range(tamanho):
        linha = bytearray([0])  # filter type: none
        for px in range(tamanho):
            fundo = letra = 0
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    x = (px + (sx + 0.5) / AMOSTRAS) / tamanho
                    y = (py + (sy + 0.5) / AMOSTRAS) / tamanho
                    if dentro_quadrado(x, y, raio):
                        fundo += 1
                        if dentro_m(x, y, traco):
                            letra += 1
            total = AMOSTRAS * AMOSTRAS
            if fundo == 0:
                linha += bytes(4)
                continue
            t = py / max(tamanho - 1, 1)
            azul = [round(c0 + (c1 - c0) * t) for c0, c1 in zip(AZUL_CLARO, AZUL_ESCURO)]
            mistura = letra / fundo
            cor = [round(c + (255 - c) * mistura) for c in azul]
            linha += bytes(cor + [round(255 * fundo / total)])
        linhas.append(bytes(linha))
    return png(tamanho, tamanho, b"".join(linhas))


def png(largura, altura, dados):
    def bloco(tipo, conteudo):
        return (struct.pack(">I", len(conteudo)) + tipo + conteudo +
                struct.pack(">I", zlib.crc32(tipo + conteudo) & 0xFFFFFFFF))

    cabecalho = struct.pack(">IIBBBBB", largura, altura, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", cabecalho) +
            bloco(b"IDAT", zlib.compress(dados, 9)) + bloco(b"IEND", b""))


def main():
    pasta = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform",
                         "qt", "icones")
    os.makedirs(pasta, exist_ok=True)
    for tamanho in TAMANHOS:
        with open(os.path.join(pasta, "melkora-%d.png" % tamanho), "wb") as arquivo:
            arquivo.write(desenhar(tamanho))


if __name__ == "__main__":
    main()
