// The reference for the start-up benchmark: the smallest Qt Widgets program that shows a window with a
// Japanese label.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("日本語のラベル"));
    label.show();
    return app.exec();
}
