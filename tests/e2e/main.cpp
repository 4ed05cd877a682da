#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/qt/FrmMensagem1.h"
#include "platform/qt/FrmProgressoGeral.h"
#include "platform/qt/FrmSobre.h"

namespace {

// Helper mode, run by the tests on their X server: draws the About window with a given version
// line as the program would, saves it as PNG and prints the version label's geometry.
int DesenharSobre(int argc, char** argv) {
    QApplication aplicacao(argc, argv);
    melkora::platform::qt::TfrmSobre janela(QString::fromUtf8(argv[2]));
    janela.setAttribute(Qt::WA_DontShowOnScreen);
    janela.show();
    if (!janela.grab().toImage().save(QString::fromUtf8(argv[3]), "PNG")) {
        return 1;
    }
    const QRect r = janela.lblVersao().geometry();
    std::printf("%d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
    return 0;
}

// Helper mode: shows the About window ("sobre"), the department notice ("mensagem1") or the
// progress window ("progresso") on the display, writes its X window id to a file and stays until
// it is killed.
int MostrarJanela(int argc, char** argv) {
    QApplication aplicacao(argc, argv);
    std::unique_ptr<QWidget> janela;
    if (std::strcmp(argv[2], "sobre") == 0) {
        janela = std::make_unique<melkora::platform::qt::TfrmSobre>(QStringLiteral("Versão:"));
    } else if (std::strcmp(argv[2], "progresso") == 0) {
        janela = std::make_unique<melkora::platform::qt::TfrmProgressoGeral>();
    } else {
        janela = std::make_unique<melkora::platform::qt::TfrmMensagem1>(QStringLiteral("Olá"));
    }
    janela->show();
    QApplication::processEvents();
    std::FILE* arquivo = std::fopen(argv[3], "w");
    if (arquivo == nullptr) {
        return 1;
    }
    std::fprintf(arquivo, "%llu\n", static_cast<unsigned long long>(janela->winId()));
    std::fclose(arquivo);
    return aplicacao.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--desenhar-sobre") == 0) {
        return DesenharSobre(argc, argv);
    }
    if (argc == 4 && std::strcmp(argv[1], "--mostrar-janela") == 0) {
        return MostrarJanela(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
