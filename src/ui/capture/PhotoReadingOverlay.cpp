/*
 * Fills the overlay from the ProgressView form and adds a running spinner and a Cancel button to
 * it. Both ways out go through dismiss(): answer() emits cancelled() only when that call returns
 * true, while remove() ignores the result and stays silent.
 */
#include "ui/capture/PhotoReadingOverlay.h"

#include "ui/kit/ActivityIndicatorView.h"
#include "ui_ProgressView.h"

#include <QVBoxLayout>

PhotoReadingOverlay::PhotoReadingOverlay(const QString& message)
    : m_ui(std::make_unique<Ui::ProgressView>()) {
    m_ui->setupUi(this);
    // A QWidget subclass needs this attribute to paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    m_ui->progressLabel->setText(message);
    setAccessibleName(message);
    auto* indicator = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    auto* indicatorLayout = new QVBoxLayout(m_ui->indicatorHolder);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    indicatorLayout->addWidget(indicator, 0, Qt::AlignCenter);
    indicator->startAnimating();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_ui->progressBox);
    cancel->setObjectName("cancelButton");
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: white; font-size: 16px; "
                                         "background: transparent; border: none; "
                                         "padding: 6px; }"));
    m_ui->boxLayout->addWidget(cancel, 0, Qt::AlignCenter);
    // Room for the button under the message.
    m_ui->progressBox->setMaximumHeight(m_ui->progressBox->maximumHeight() + 48);
    // The one button added here is index 0, which cancelButton() and escapeButtonIndex() count on.
    addButton(cancel);
}

PhotoReadingOverlay::~PhotoReadingOverlay() = default;

void PhotoReadingOverlay::showIn(QWidget* window) {
    cover(window);
    raise();
    show();
    cancelButton()->setFocus(Qt::OtherFocusReason);
}

void PhotoReadingOverlay::remove() {
    dismiss();
}

void PhotoReadingOverlay::answer(int) {
    if (dismiss())
        emit cancelled();
}
