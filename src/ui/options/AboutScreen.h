#pragma once

#include "ui/kit/Screen.h"

// About Tralucent, with a link to the product's web site.
class AboutScreen : public Screen {
    Q_OBJECT
public:
    explicit AboutScreen(QWidget* parent = nullptr);

    // Hands the web site's address to the system's browser.
    void webLinkClicked();
};
