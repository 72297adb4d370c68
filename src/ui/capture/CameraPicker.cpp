/*
 * Covers a window with a camera view and reports either one picture or a cancel. Presenting builds
 * the view and the capture objects; video frames then flow from the sink to the viewfinder, while
 * the shutter asks the capture object for a still picture. The first answer sets a flag that
 * blocks later ones until the next presentation. Errors appear as a note over the viewfinder.
 * Dismissing stops the camera before it takes the view away, and the destructor does the same.
 */
#include "ui/capture/CameraPicker.h"

#include "image/Image.h"

#include <QCamera>
#include <QImageCapture>
#include <QKeyEvent>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

constexpr int kBarHeight = 72;

} // namespace

ViewfinderView::ViewfinderView(QWidget* parent) : QWidget(parent) {
    // The paint handler fills the whole rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Viewfinder"));
}

void ViewfinderView::setFrame(const QImage& frame) {
    m_frame = frame;
    update();
}

void ViewfinderView::setNote(const QString& note) {
    m_note = note;
    // The note is painted, not held in a label, so a screen reader gets it through the
    // description.
    setAccessibleDescription(note);
    update();
}

void ViewfinderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        // The whole picture the shutter takes, fitted into the view.
        QSizeF size = QSizeF(m_frame.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(QRectF(rect()).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
    }
    if (!m_note.isEmpty()) {
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(15);
        painter.setFont(font);
        painter.drawText(rect().adjusted(20, 0, -20, 0), Qt::AlignCenter | Qt::TextWordWrap,
                         m_note);
    }
}

CameraPickerView::CameraPickerView(QWidget* window) : QWidget(window) {
    setObjectName("cameraPicker");
    setAccessibleName(QStringLiteral("Camera"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_viewfinder = new ViewfinderView(this);
    m_shutter = new QPushButton(this);
    m_shutter->setAccessibleName(QStringLiteral("Shutter"));
    m_shutter->setToolTip(QStringLiteral("Take the picture (Space)"));
    m_shutter->setCursor(Qt::PointingHandCursor);
    m_shutter->setStyleSheet(
        "QPushButton { border: 4px solid white; border-radius: 28px; background: rgb(230, 230, "
        "230); } QPushButton:pressed { background: rgb(160, 160, 160); } QPushButton:focus { "
        "border-color: rgb(110, 170, 255); } QPushButton:disabled { background: rgb(90, 90, 90); "
        "}");
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet("QPushButton { color: white; border: none; font-size: 17px; } "
                            "QPushButton:focus { text-decoration: underline; }");
    connect(m_shutter, &QPushButton::clicked, this, &CameraPickerView::shutterPressed);
    connect(m_cancel, &QPushButton::clicked, this, &CameraPickerView::cancelPressed);
    setFocusPolicy(Qt::StrongFocus);
    // Covers the window and follows its size.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

bool CameraPickerView::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; the window still gets it.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CameraPickerView::resizeEvent(QResizeEvent*) {
    m_viewfinder->setGeometry(0, 0, width(), height() - kBarHeight);
    const int barTop = height() - kBarHeight;
    // In a 320 by 480 window the viewfinder is 408 high and the shutter sits at 132, 416. Its size
    // of 56 is twice the border radius of 28, which makes it round.
    m_shutter->setGeometry(width() / 2 - 28, barTop + 8, 56, 56);
    m_cancel->setGeometry(10, barTop + 16, 80, 40);
}

void CameraPickerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(20, 20, 20));
}

// Gets the keys that the focused button leaves unhandled. With the shutter disabled, Space and
// Enter do nothing but are still consumed.
void CameraPickerView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        emit cancelPressed();
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the cancel key these keys press it; anywhere else they are the shutter.
        if (m_cancel->hasFocus())
            emit cancelPressed();
        else if (m_shutter->isEnabled())
            emit shutterPressed();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

CameraPicker::CameraPicker() : ImagePickerController(SourceType::Camera) {}

// The view belongs to the window, not to the picker, so it would stay on screen if it were not
// dismissed here.
CameraPicker::~CameraPicker() {
    dismiss();
}

bool CameraPicker::hasCamera() {
    return !QMediaDevices::videoInputs().isEmpty();
}

void CameraPicker::presentIn(QWidget* window) {
    // A second call while the view is up changes nothing.
    if (m_view)
        return;
    // From here on at most one of cancelled and imagePicked is emitted, since both handlers test
    // and set this flag.
    m_answered = false;
    m_view = new CameraPickerView(window);
    connect(m_view, &CameraPickerView::shutterPressed, this, [this] { takePicture(); });
    connect(m_view, &CameraPickerView::cancelPressed, this, [this] {
        if (m_answered)
            return;
        m_answered = true;
        emit cancelled();
    });
    m_view->show();
    m_view->raise();
    m_view->shutterButton()->setFocus(Qt::OtherFocusReason);

    m_session = new QMediaCaptureSession(this);
    m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
    m_capture = new QImageCapture(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        // Frames, errors and state changes test the view first, because dismissing clears it.
        if (m_view)
            m_view->viewfinder()->setFrame(frame.toImage());
    });
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
        if (!m_view)
            return;
        m_view->viewfinder()->setNote(QStringLiteral("The camera cannot be used: %1").arg(text));
        m_view->shutterButton()->setEnabled(false);
        m_view->cancelButton()->setFocus(Qt::OtherFocusReason);
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage& picture) {
        if (m_answered || picture.isNull())
            return;
        m_answered = true;
        // The picture is converted to one 32-bit format, so the receiver does not depend on what
        // the camera delivers.
        emit imagePicked(std::make_shared<Image>(picture.convertToFormat(QImage::Format_RGB32)));
    });
    connect(m_capture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) {
                if (m_view) {
                    m_view->viewfinder()->setNote(
                        QStringLiteral("The picture could not be taken: %1").arg(text));
                    // Taking a picture disabled the shutter; after a failure the person can try
                    // again.
                    m_view->shutterButton()->setEnabled(true);
                }
            });
    // The view stays up with the note and Cancel as the way out; the camera is not started.
    if (QMediaDevices::videoInputs().isEmpty()) {
        m_view->viewfinder()->setNote(QStringLiteral("This computer has no camera."));
        m_view->shutterButton()->setEnabled(false);
        m_view->cancelButton()->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_view->viewfinder()->setNote(QStringLiteral("Starting the camera…"));
    // Connected before the start so that the change to active is not missed; it clears the
    // starting note.
    connect(m_camera, &QCamera::activeChanged, this, [this](bool active) {
        if (active && m_view)
            m_view->viewfinder()->setNote(QString());
    });
    m_camera->start();
}

void CameraPicker::takePicture() {
    if (m_answered || !m_capture || !m_view)
        return;
    // A press that comes too early leaves the shutter enabled, so it can simply be repeated.
    if (!m_capture->isReadyForCapture()) {
        m_view->viewfinder()->setNote(QStringLiteral("The camera is not ready yet."));
        return;
    }
    // One picture at a time.
    m_view->shutterButton()->setEnabled(false);
    m_capture->capture();
}

// Works in any state, even if nothing was presented: deleting a null pointer does nothing.
void CameraPicker::stopCamera() {
    if (m_camera)
        m_camera->stop();
    // The session goes first, as it refers to the other three.
    delete m_session;
    delete m_capture;
    delete m_sink;
    delete m_camera;
    // Cleared pointers make a later takePicture return early and a second stop do nothing.
    m_session = nullptr;
    m_capture = nullptr;
    m_sink = nullptr;
    m_camera = nullptr;
}

void CameraPicker::dismiss() {
    stopCamera();
    if (m_view) {
        CameraPickerView* view = m_view;
        // Cleared first, so that handlers running from here on find no view and a second dismiss
        // skips this part.
        m_view = nullptr;
        view->disconnect(this);
        view->hide();
        // Deleted later, because dismiss may be called from a handler of cancelled, while the view
        // is still emitting its own signal.
        view->deleteLater();
    }
}
