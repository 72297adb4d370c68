/*
 * Gives a screen a light ground and one centred, wrapping label, returned without text for the
 * caller to fill. The screen owns both layout and label, and must not have a layout yet.
 */
#include "ui/translate/PlaceholderMessage.h"

#include "ui/kit/Screen.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* addPlaceholderMessage(Screen* screen) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* message = new QLabel(screen);
    message->setObjectName("message");
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet("color: rgb(96, 96, 90); font-weight: bold; font-size: 16px;");
    layout->addWidget(message);
    // Without this a child widget does not paint its palette's window colour.
    screen->setAutoFillBackground(true);
    QPalette colors = screen->palette();
    colors.setColor(QPalette::Window, QColor(235, 235, 230));
    screen->setPalette(colors);
    return message;
}
