#pragma once

#include "widgets/ViewController.h"

class QLabel;
class SubviewControllerDelegate;

// The root of the camera tab and of the albums tab. Taking and picking photos comes in a later
// version; until then the screen says so, and keeps the flags the tab rule sets.
class CameraViewController : public ViewController {
    Q_OBJECT
public:
    explicit CameraViewController(QWidget* parent = nullptr);

    SubviewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SubviewControllerDelegate* delegate) { m_delegate = delegate; }

    bool albumsMode() const { return m_albumsMode; }
    void setAlbumsMode(bool albumsMode);

    // Set when the user comes to the tab: the picker is to open once the screen shows.
    bool popupCamera() const { return m_popupCamera; }
    void setPopupCamera(bool popupCamera) { m_popupCamera = popupCamera; }

    // What the screen does when it is shown or its tab tapped again.
    virtual void performInitialTasks();

private:
    SubviewControllerDelegate* m_delegate = nullptr;
    bool m_albumsMode = false;
    bool m_popupCamera = false;
    QLabel* m_message;
};
