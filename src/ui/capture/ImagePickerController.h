#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class Image;
class QWidget;

// A modal photo picker over a window: the camera or the user's pictures. It says how it ended
// once, on a later turn of the event loop: with a picture, with a chosen file (which may turn
// out not to be a picture: reading it is the receiver's part), or cancelled. It stays until
// dismissed.
class ImagePickerController : public QObject {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera };

    explicit ImagePickerController(SourceType sourceType) : m_sourceType(sourceType) {}

    SourceType sourceType() const { return m_sourceType; }

    // Shows the picker over `window`.
    virtual void presentIn(QWidget* window) = 0;
    // Takes it off the screen (nothing when it has gone already).
    virtual void dismiss() = 0;

signals:
    void imagePicked(std::shared_ptr<Image> image);
    void filePicked(const QString& path);
    void cancelled();

private:
    SourceType m_sourceType;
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
