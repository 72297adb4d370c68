/*
 * Shows a placeholder message in place of the camera or the photo albums. One class serves both
 * tabs, and setAlbumsMode switches its title and text together.
 */
#include "screens/CameraViewController.h"

#include "screens/ManualView.h"
#include "screens/PlaceholderMessage.h"

#include <QLabel>

// The message label must exist before setAlbumsMode, which writes into it. That call also sets the
// title again and so decides the starting mode.
CameraViewController::CameraViewController(QWidget* parent) : ViewController(parent) {
    setTitle(tr("Camera"));
    m_message = addPlaceholderMessage(this);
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
