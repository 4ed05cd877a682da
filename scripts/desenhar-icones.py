#!/usr/bin/env python3
"""Draws the program's icon (a rounded blue square with a white "m") as PNG files and as an SVG
for the installed icon theme, and the About window's picture as a PNG file; for the Windows build
the icon as an .ico file and the picture as a 32-bit bitmap.

The images are committed under src/platform/qt/icones/ and src/platform/windows/; run this again
only to change them:
    python3 scripts/desenhar-icones.py
"""
import math
import os
import struct
import zlib

TAMANHOS = (16, 22, 32, 48, 128)
# The Windows icon: the sizes the system asks for at 100 % to 200 % scale.
TAMANHOS_ICO = (16, 20, 24, 32, 40, 48, 64, 128)
AMOSTRAS = 8  # per pixel side, for smooth edges
AZUL_CLARO = (0x2f, 0x7f, 0xe0)
AZUL_ESCURO = (0x14, 0x4f, 0xa8)


def dentro_quadrado(x, y, raio):
    """Rounded square over [0.04, 0.96]."""
    a, b = 0.04, 0.96
    cx = min(max(x, a + raio), b - raio)
    cy = min(max(y, a + raio), b - raio)
    return a <= x <= b and a <= y <= b and (x - cx) ** 2 + (y - cy) ** 2 <= raio ** 2


# The "m" on the pixel grid for the tray sizes (stem, gap, left, top, bottom in pixels): whole-pixel
# stems and gaps keep the three strokes apart instead of blurring into one block.
GRADE_M = {
    16: (2, 2, 3, 4, 12),
    22: (2, 3, 5, 6, 16),
    32: (4, 4, 6, 9, 23),
}


def geometria_m(tamanho):
    """(left, stem, step, top, bottom) as fractions of the icon's side."""
    if tamanho in GRADE_M:
        haste, vao, esquerda, topo, base = GRADE_M[tamanho]
        return (esquerda / tamanho, haste / tamanho, (haste + vao) / tamanho, topo / tamanho,
                base / tamanho)
    traco, esquerda, direita = 0.12, 0.20, 0.80
    return esquerda, traco, (direita - esquerda - traco) / 2, 0.28, 0.76


def dentro_m(x, y, geometria):
    """A geometric lower-case m: three stems joined by two arches."""
    esquerda, traco, passo, topo, base = geometria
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
    return png(tamanho, tamanho, linhas_png(rgba(tamanho)))


def rgba(tamanho):
    """The icon's pixels, one bytes object of RGBA per row, top row first."""
    geometria = geometria_m(tamanho)
    raio = 0.2
    linhas = []
    for py in range(tamanho):
        linha = bytearray()
        for px in range(tamanho):
            fundo = letra = 0
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    x = (px + (sx + 0.5) / AMOSTRAS) / tamanho
                    y = (py + (sy + 0.5) / AMOSTRAS) / tamanho
                    if dentro_quadrado(x, y, raio):
                        fundo += 1
                        if dentro_m(x, y, geometria):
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
    return linhas


def linhas_png(linhas):
    """PNG scanlines: each row behind its filter type (none)."""
    return b"".join(b"\0" + linha for linha in linhas)


def distancia_segmento(x, y, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def desenhar_sobre(largura=131, altura=152):
    return png(largura, altura, linhas_png(rgba_sobre(largura, altura)))


def rgba_sobre(largura=131, altura=152):
    """The About window's picture: a blue card with the "m" and a check mark below it."""
    margem, raio_canto = 2.0, 18.0
    lado_m, topo_m = 100.0, 14.0  # square that holds the "m", as in the large icon
    esquerda_m = (largura - lado_m) / 2
    visto = ((50.0, 118.0), (61.0, 129.0), (82.0, 106.0))
    traco_visto = 4.5
    geometria = geometria_m(128)
    linhas = []
    for py in range(altura):
        linha = bytearray()
        for px in range(largura):
            fundo = figura = 0
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    x = px + (sx + 0.5) / AMOSTRAS
                    y = py + (sy + 0.5) / AMOSTRAS
                    cx = min(max(x, margem + raio_canto), largura - margem - raio_canto)
                    cy = min(max(y, margem + raio_canto), altura - margem - raio_canto)
                    if not (margem <= x <= largura - margem and margem <= y <= altura - margem
                            and (x - cx) ** 2 + (y - cy) ** 2 <= raio_canto ** 2):
                        continue
                    fundo += 1
                    nx, ny = (x - esquerda_m) / lado_m, (y - topo_m) / lado_m
                    if (dentro_m(nx, ny, geometria) or
                            min(distancia_segmento(x, y, visto[0], visto[1]),
                                distancia_segmento(x, y, visto[1], visto[2])) <= traco_visto):
                        figura += 1
            if fundo == 0:
                linha += bytes(4)
                continue
            t = py / (altura - 1)
            azul = [round(c0 + (c1 - c0) * t) for c0, c1 in zip(AZUL_CLARO, AZUL_ESCURO)]
            mistura = figura / fundo
            cor = [round(c + (255 - c) * mistura) for c in azul]
            linha += bytes(cor + [round(255 * fundo / (AMOSTRAS * AMOSTRAS))])
        linhas.append(bytes(linha))
    return linhas


def desenhar_svg(lado=128):
    """The large icon's shapes as vectors: the same square, gradient and "m"."""
    def n(valor):
        return ("%.2f" % (valor * lado)).rstrip("0").rstrip(".")

    def cor(rgb):
        return "#%02x%02x%02x" % rgb

    a, b, raio = 0.04, 0.96, 0.2
    esquerda, traco, passo, topo, base = geometria_m(lado)
    hastes = [esquerda + i * passo for i in range(3)]
    externo = (passo + traco) / 2
    interno = externo - traco
    centros = [h + externo for h in hastes[:2]]
    centro_y = topo + externo
    # One outline for the whole letter, so no seam shows where its parts meet: the first stem's
    # top meets the first arch, the two arches meet each other above the middle stem.
    topo_haste = topo + traco / 2
    x_topo = centros[0] - math.sqrt(externo ** 2 - (centro_y - topo_haste) ** 2)
    x_meio = (centros[0] + centros[1]) / 2
    y_meio = centro_y - math.sqrt(externo ** 2 - ((centros[1] - centros[0]) / 2) ** 2)
    re, ri = n(externo), n(interno)
    letra = ("M%s %sV%sH%s" % (n(hastes[0]), n(base), n(topo_haste), n(x_topo)) +
             "A%s %s 0 0 1 %s %s" % (re, re, n(x_meio), n(y_meio)) +
             "A%s %s 0 0 1 %s %s" % (re, re, n(hastes[2] + traco), n(centro_y)) +
             "V%sH%sV%s" % (n(base), n(hastes[2]), n(centro_y)) +
             "A%s %s 0 0 0 %s %s" % (ri, ri, n(hastes[1] + traco), n(centro_y)) +
             "V%sH%sV%s" % (n(base), n(hastes[1]), n(centro_y)) +
             "A%s %s 0 0 0 %s %s" % (ri, ri, n(hastes[0] + traco), n(centro_y)) +
             "V%sZ" % n(base))
    return "\n".join([
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' %
        (lado, lado, lado, lado),
        '<defs><linearGradient id="azul" x1="0" y1="0" x2="0" y2="%d" '
        'gradientUnits="userSpaceOnUse">' % lado,
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>' %
        (cor(AZUL_CLARO), cor(AZUL_ESCURO)),
        '</linearGradient></defs>',
        '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="url(#azul)"/>' %
        (n(a), n(a), n(b - a), n(b - a), n(raio)),
        '<path fill="#fff" d="%s"/>' % letra,
        '</svg>',
        '',
    ])


def png(largura, altura, dados):
    def bloco(tipo, conteudo):
        return (struct.pack(">I", len(conteudo)) + tipo + conteudo +
                struct.pack(">I", zlib.crc32(tipo + conteudo) & 0xFFFFFFFF))

    cabecalho = struct.pack(">IIBBBBB", largura, altura, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", cabecalho) +
            bloco(b"IDAT", zlib.compress(dados, 9)) + bloco(b"IEND", b""))


def bgra_de_baixo(linhas, premultiplicado):
    """Windows DIB pixels: BGRA, bottom row first; alpha premultiplied when asked."""
    saida = bytearray()
    for linha in reversed(linhas):
        for i in range(0, len(linha), 4):
            r, g, b, a = linha[i:i + 4]
            if premultiplicado:
                r, g, b = (round(c * a / 255) for c in (r, g, b))
            saida += bytes((b, g, r, a))
    return bytes(saida)


def ico(tamanhos):
    """An .ico file with a 32-bit image (alpha channel, empty AND mask) per size."""
    imagens = []
    for tamanho in tamanhos:
        cabecalho = struct.pack("<IiiHHIIiiII", 40, tamanho, 2 * tamanho, 1, 32, 0, 0, 0, 0, 0, 0)
        mascara = bytes(((tamanho + 31) // 32) * 4 * tamanho)
        imagens.append(cabecalho + bgra_de_baixo(rgba(tamanho), False) + mascara)
    saida = struct.pack("<HHH", 0, 1, len(tamanhos))
    deslocamento = 6 + 16 * len(tamanhos)
    for tamanho, imagem in zip(tamanhos, imagens):
        saida += struct.pack("<BBBBHHII", tamanho % 256, tamanho % 256, 0, 0, 1, 32, len(imagem),
                             deslocamento)
        deslocamento += len(imagem)
    return saida + b"".join(imagens)


def bmp(largura, altura, linhas):
    """A 32-bit .bmp with premultiplied alpha, as AlphaBlend draws it."""
    pixels = bgra_de_baixo(linhas, True)
    cabecalho = struct.pack("<IiiHHIIiiII", 40, largura, altura, 1, 32, 0, len(pixels), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40) + cabecalho + pixels


def main():
    pasta = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform",
                         "qt", "icones")
    os.makedirs(pasta, exist_ok=True)
    for tamanho in TAMANHOS:
        with open(os.path.join(pasta, "melkora-%d.png" % tamanho), "wb") as arquivo:
            arquivo.write(desenhar(tamanho))
    with open(os.path.join(pasta, "sobre.png"), "wb") as arquivo:
        arquivo.write(desenhar_sobre())
    with open(os.path.join(pasta, "melkora.svg"), "w", encoding="ascii") as arquivo:
        arquivo.write(desenhar_svg())
    windows = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "platform",
                           "windows")
    with open(os.path.join(windows, "melkora.ico"), "wb") as arquivo:
        arquivo.write(ico(TAMANHOS_ICO))
    with open(os.path.join(windows, "sobre.bmp"), "wb") as arquivo:
        arquivo.write(bmp(131, 152, rgba_sobre()))


if __name__ == "__main__":
    main()
