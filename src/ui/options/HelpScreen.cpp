#include "ui/options/HelpScreen.h"

#include "platform/Paths.h"
#include "ui_HelpView.h"

#include <QDesktopServices>
#include <QFile>
#include <QVBoxLayout>

HelpScreen::HelpScreen(QWidget* parent) : Screen(parent) {
    setTitle(tr("Camera Input Tips"));
    auto* view = new QWidget(this);
    Ui::HelpView layout;
    layout.setupUi(view);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(view);
    m_webView = layout.webView;
    // Links in the page leave for the browser, as on the phone.
    connect(m_webView, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    viewDidLoad();
}

void HelpScreen::viewDidLoad() {
    // Read anew for every opening; a page that cannot be read leaves the view empty.
    QFile page(Paths::pathForResource(QStringLiteral("help"), QStringLiteral("html")));
    if (!page.open(QIODevice::ReadOnly))
        return;
    m_webView->setHtml(QString::fromUtf8(page.readAll()));
}
