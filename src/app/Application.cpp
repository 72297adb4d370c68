#include "app/Application.h"

#include <QApplication>
#include <QLabel>

int runApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel placeholder(QStringLiteral("Tralucent"));
    placeholder.resize(320, 480);
    placeholder.show();
    return application.exec();
}
