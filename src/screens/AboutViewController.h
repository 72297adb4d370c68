#pragma once

#include "widgets/ViewController.h"

// About Tralucent, with a link to the product's web site.
class AboutViewController : public ViewController {
    Q_OBJECT
public:
    explicit AboutViewController(QWidget* parent = nullptr);

    // Hands the web site's address to the system's browser.
    void webLinkClicked();
};
