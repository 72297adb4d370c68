#pragma once

#include <QString>

#include <memory>

class CaptureScreen;
class Image;
class QWidget;

// What screens ask of the application delegate when they act outside their own stack.
class SubviewControllerDelegate {
public:
    virtual ~SubviewControllerDelegate() = default;
    // Ends any crop or correction flow on the other photo tab.
    virtual void cancelCroppingControllers(CaptureScreen* sender) = 0;
    // The view in which screens show their action sheets.
    virtual QWidget* viewForActionSheet() = 0;
    // Takes recognized text (and its picture, possibly none) to the translate tab.
    virtual void beginTranslation(const QString& text, std::shared_ptr<Image> image) = 0;
    // Returns to the translate tab.
    virtual void restoreLastSelectedScreen() = 0;
};
