#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--desenhar-sobre") == 0) {
        return DesenharSobre(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
