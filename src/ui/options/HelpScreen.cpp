#include "ui/options/HelpScreen.h"

#include "platform/Paths.h"
#include "ui_HelpView.h"

#include <QDesktopServices>
#include <QFile>
#include <QVBoxLayout>

HelpScreen::HelpScreen(QWidget* parent) : Screen(parent), m_ui(std::make_unique<Ui::HelpView>()) {
    setTitle(tr("Camera Input Tips"));
    auto* view = new QWidget(this);
    m_ui->setupUi(view);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(view);
    // Links in the page leave for the browser, as on the phone.
    connect(m_ui->webView, &QTextBrowser::anchorClicked, this,
            [](const QUrl& url) { QDesktopServices::openUrl(url); });
    showPage();
}

HelpScreen::~HelpScreen() = default;

QTextBrowser* HelpScreen::webView() const {
    return m_ui->webView;
}

void HelpScreen::showPage() {
    // Read anew for every opening; a page that cannot be read leaves the view empty.
    QFile page(Paths::pathForResource(QStringLiteral("help"), QStringLiteral("html")));
    if (!page.open(QIODevice::ReadOnly))
        return;
    m_ui->webView->setHtml(QString::fromUtf8(page.readAll()));
}
