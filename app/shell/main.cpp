// Vostral's entry point.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vostral"));
    window.resize(734, 783);
    window.show();
    return app.exec();
}
