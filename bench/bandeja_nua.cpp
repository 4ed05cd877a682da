// A bare Qt tray icon and nothing else: the floor that bench/ocioso.sh sets beside the
// assistant's idle memory and CPU. The icon is the program's own, from the files given.
// Usage: bandeja_nua icon.png...
#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QIcon icone;
    for (int i = 1; i < argc; ++i) {
        icone.addFile(QString::fromLocal8Bit(argv[i]));
    }
    QSystemTrayIcon bandeja(icone);
    bandeja.setToolTip(QStringLiteral("bandeja nua"));
    bandeja.show();
    return QApplication::exec();
}
