#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Image;
class ImagePickerController;
class QWidget;

// Told how a picker ended: with a picture, with a chosen file (which may turn out not to be a
// picture: reading it is the caller's part), or cancelled.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingImage(ImagePickerController* picker,
                                                            std::shared_ptr<Image> image) = 0;
    virtual void imagePickerControllerDidFinishPickingFile(ImagePickerController* picker,
                                                           const QString& path) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
};

// A modal photo picker over a window: the camera or the user's pictures. It answers its
// delegate once, on a later turn of the event loop, and stays until dismissed.
class ImagePickerController : public QObject {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera };

    explicit ImagePickerController(SourceType sourceType) : m_sourceType(sourceType) {}

    SourceType sourceType() const { return m_sourceType; }
    ImagePickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

    // Shows the picker over `window`.
    virtual void presentIn(QWidget* window) = 0;
    // Takes it off the screen (nothing when it has gone already).
    virtual void dismiss() = 0;

private:
    SourceType m_sourceType;
    ImagePickerControllerDelegate* m_delegate = nullptr;
};

// Where pickers come from: the application's own use the file dialog and Qt Multimedia; tests
// give theirs.
class ImagePickerSource {
public:
    virtual ~ImagePickerSource() = default;
    virtual bool isSourceTypeAvailable(ImagePickerController::SourceType sourceType) = 0;
    // A new picker, owned by the caller.
    virtual ImagePickerController* makePicker(ImagePickerController::SourceType sourceType) = 0;

    // The file dialog for the pictures and the computer's camera.
    static ImagePickerSource& system();
};
