/*
 * Turns the self-check's items into one verdict, an exit code and two printable forms, plain text
 * and JSON. Both formatters walk the items in their stored order, then ask the report for its
 * verdict and code, which are worked out from the items on each call and stored nowhere. Item
 * names and details pass through a UTF-8 repair first, so a stray byte in a message cannot spoil
 * the output. Nothing here writes or logs; the caller gets a string.
 */
#include "app/RelatorioVerificacao.h"

#include <cstdio>
#include <string_view>

#include "platform/Texto.h"

namespace melkora::app {

namespace {

const char* Rotulo(EstadoItem estado) {
    switch (estado) {
        case EstadoItem::Ok:
            return "OK";
        case EstadoItem::Aviso:
            return "AVISO";
        case EstadoItem::Falha:
            return "FALHA";
    }
    return "?";
}

// The text as UTF-8: its valid sequences kept, each other byte read as Windows-1252 (a path
// written on Windows inside a message that is UTF-8).
std::string Utf8(std::string_view texto) {
    // Text that is valid as a whole is returned unchanged; the byte walk below serves only mixed
    // text.
    if (platform::texto::utf8Valido(texto)) {
        return std::string(texto);
    }
    std::string r;
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // The lead byte gives the expected length of the sequence, and 0 marks a byte that cannot
        // start one. For the bytes E7 E3 6F, E7 announces three but the check fails, so E7 is
        // converted alone; E3 would then run past the end and is converted too; 6F is kept as it
        // is.
        const std::size_t n = c < 0x80             ? 1
                              : (c & 0xE0) == 0xC0 ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        if (n > 0 && i + n <= texto.size() && platform::texto::utf8Valido(texto.substr(i, n))) {
            r.append(texto.substr(i, n));
            i += n;
        } else {
            r += platform::texto::utf8OuCp1252(texto.substr(i, 1));
            // Advances by one byte only, so the bytes after a bad lead are examined afresh.
            ++i;
        }
    }
    return r;
}

// Line breaks and other control characters would split an item's line.
std::string UmaLinha(const std::string& texto) {
    std::string r;
    // Working byte by byte is sound here: the bytes of a multibyte UTF-8 character are all 0x80 or
    // above, so none is taken for a control character. A "\r\n" becomes two blanks.
    for (unsigned char c : Utf8(texto)) {
        r += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    }
    return r;
}

std::string TextoJson(const std::string& texto) {
    std::string r = "\"";
    for (unsigned char c : Utf8(texto)) {
        switch (c) {
            case '"':
                r += "\\\"";
                break;
            case '\\':
                r += "\\\\";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    r += escape;
                } else {
                    r += static_cast<char>(c);
                }
        }
    }
    return r + "\"";
}

}  // namespace

const char* NomeEstado(EstadoItem estado) {
    switch (estado) {
        case EstadoItem::Ok:
            return "ok";
        case EstadoItem::Aviso:
            return "aviso";
        case EstadoItem::Falha:
            return "falha";
    }
    return "?";
}

EstadoItem RelatorioVerificacao::veredito() const {
    EstadoItem pior = EstadoItem::Ok;
    for (const auto& item : itens) {
        if (item.estado == EstadoItem::Falha) {
            // Nothing ranks above Falha, so the search ends here; an Aviso is only remembered,
            // since a Falha may still follow.
            return EstadoItem::Falha;
        }
        if (item.estado == EstadoItem::Aviso) {
            pior = EstadoItem::Aviso;
        }
    }
    return pior;
}

// The codes do not grow with severity: a failure is 1 and a warning 2, so callers must not compare
// them by size.
int RelatorioVerificacao::codigo() const {
    switch (veredito()) {
        case EstadoItem::Ok:
            return 0;
        case EstadoItem::Falha:
            return 1;
        case EstadoItem::Aviso:
            return 2;
    }
    return 1;
}

std::string FormatarRelatorioTexto(const RelatorioVerificacao& relatorio) {
    std::string texto;
    for (const auto& item : relatorio.itens) {
        std::string rotulo = Rotulo(item.estado);
        // Pads the label to seven columns, so the item names line up: "OK" gets five blanks,
        // "AVISO" and "FALHA" two.
        rotulo.resize(7, ' ');
        texto += rotulo + UmaLinha(item.item) + ": " + UmaLinha(item.detalhe) + "\n";
    }
    const EstadoItem veredito = relatorio.veredito();
    texto += std::string("Veredito: ") + Rotulo(veredito) + " (código " +
             std::to_string(relatorio.codigo()) + "): ";
    switch (veredito) {
        case EstadoItem::Ok:
            texto += "tudo em ordem\n";
            break;
        case EstadoItem::Aviso:
            texto += "a inicialização seguiria, veja os avisos\n";
            break;
        case EstadoItem::Falha:
            texto += "a inicialização pararia\n";
            break;
    }
    return texto;
}

std::string FormatarRelatorioJson(const RelatorioVerificacao& relatorio) {
    std::string json = "{\"itens\":[";
    bool primeiro = true;
    for (const auto& item : relatorio.itens) {
        if (!primeiro) {
            json += ",";
        }
        primeiro = false;
        // The state goes in without escaping because NomeEstado returns only fixed plain words;
        // the name and detail are free text and need TextoJson.
        json += "{\"item\":" + TextoJson(item.item) + ",\"estado\":\"" + NomeEstado(item.estado) +
                "\",\"detalhe\":" + TextoJson(item.detalhe) + "}";
    }
    json += std::string("],\"veredito\":\"") + NomeEstado(relatorio.veredito()) +
            "\",\"codigo\":" + std::to_string(relatorio.codigo()) + "}\n";
    return json;
}

}  // namespace melkora::app
