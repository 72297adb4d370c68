/*
 * Fills the About page from its form, puts the version and the web address into it, and hands that
 * address to the system's browser when the link button is clicked.
 */
#include "ui/options/AboutScreen.h"

#include "platform/BuildSettings.h"
#include "ui/kit/Pictures.h"
#include "ui_AboutView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

AboutScreen::AboutScreen(QWidget* parent) : Screen(parent) {
    setTitle(tr("About"));
    auto* view = new QWidget(this);
    view->setObjectName("AboutView");
    // This object holds only pointers to the widgets. They belong to `view`, so they stay when it
    // goes out of scope.
    Ui::AboutView layout;
    layout.setupUi(view);
    view->setAttribute(Qt::WA_StyledBackground);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(view);
    layout.iconView->setPixmap(Pictures::pixmap(QStringLiteral("tralucent"), 2));
    layout.versionLabel->setText(tr("Version %1").arg(QStringLiteral(TRALUCENT_VERSION)));
    layout.webLinkButton->setToolTip(BuildSettings::webSite());
    connect(layout.webLinkButton, &QPushButton::clicked, this, [this] { webLinkClicked(); });
}

void AboutScreen::webLinkClicked() {
    QDesktopServices::openUrl(QUrl(BuildSettings::webSite()));
}
