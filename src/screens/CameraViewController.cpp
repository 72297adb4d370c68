#include "screens/CameraViewController.h"

#include "screens/ManualView.h"

#include <QLabel>
#include <QVBoxLayout>

CameraViewController::CameraViewController(QWidget* parent) : ViewController(parent) {
    setTitle(tr("Camera"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_message = new QLabel(this);
    m_message->setObjectName("message");
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet("color: rgb(96, 96, 90); font-weight: bold; font-size: 16px;");
    layout->addWidget(m_message);
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(235, 235, 230));
    setPalette(colors);
    setAlbumsMode(false);
}

void CameraViewController::setAlbumsMode(bool albumsMode) {
    m_albumsMode = albumsMode;
    setTitle(albumsMode ? tr("Albums") : tr("Camera"));
    m_message->setText(albumsMode
                           ? tr("Picking a photo of text from your pictures comes in the next "
                                "version of Tralucent. Until then, type the text on the "
                                "Translate tab.")
                           : tr("Taking a photo of text comes in the next version of Tralucent. "
                                "Until then, type the text on the Translate tab."));
}

void CameraViewController::performInitialTasks() {
    // Nothing to open yet: the flag is cleared as the picker would clear it.
    m_popupCamera = false;
}
