/*
 * Brings a photo from a picker, a drop or the clipboard to the crop screen, and the recognized
 * text on to the correction screen. A decoded picture goes through usePickedImage straight to
 * pushCropScreen; a file or encoded bytes go through readPhoto and come back from m_reader in
 * photoRead or photoReadFailed. m_picker and m_readingOverlay hold what currently covers the
 * screen, and the destructor takes both down. Paste and drop are turned away while a picker shows
 * or a read runs. The language is checked before a picker opens or a dropped or pasted photo is
 * taken.
 */
#include "ui/capture/CaptureScreen.h"

#include "session/Session.h"

#include "image/Image.h"
#include "image/ImageUtils.h"
#include "model/Settings.h"
#include "ui/capture/CameraView.h"
#include "ui/capture/CorrectionScreen.h"
#include "ui/capture/CropGeometry.h"
#include "ui/capture/CropScreen.h"
#include "ui/capture/PhotoReadingOverlay.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/Vibration.h"
#include "ui_CameraView.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

namespace {

// The picture files a drop or the clipboard names, in order.
QStringList localFiles(const QMimeData* data) {
    // URLs win over text: data with only web URLs gives an empty list, and its text is not tried.
    // Files named by URL are not checked for existence here.
    QStringList files;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files.append(url.toLocalFile());
    } else if (data->hasText()) {
        // A path copied as text, as file managers and terminals do.
        const QString text = data->text().trimmed();
        const QUrl url(text);
        const QString path = url.isLocalFile() ? url.toLocalFile() : text;
        if (!path.isEmpty() && !path.contains(QLatin1Char('\n')) && QFileInfo(path).isFile())
            files.append(path);
    }
    return files;
}

// The format of picture bytes the data offers as they were copied (another program's clipboard
// offers these rather than a decoded picture): read like a file. Empty when none.
QString pictureBytesFormat(const QMimeData* data) {
    // PNG is asked for first, so it is the one read when both are offered.
    for (const QString& format : {QStringLiteral("image/png"), QStringLiteral("image/jpeg")})
        if (data->formats().contains(format))
            return format;
    return {};
}

// A tab picture drawn white, to stand on the dark key.
QIcon whiteIcon(const QString& name) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap picture = Pictures::pixmap(name, ratio);
        if (picture.isNull())
            continue;
        QPainter painter(&picture);
        // SourceIn keeps the picture's alpha and replaces its colour, so the shape stays and turns
        // white. The rectangle is in device-independent units: 60 x 60 pixels at a ratio of 2 are
        // covered by 30 x 30.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), picture.deviceIndependentSize()), Qt::white);
        // The painter has to let go of the pixmap before the icon takes a copy of it.
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

CaptureScreen::CaptureScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session), m_ui(std::make_unique<Ui::CameraView>()),
      m_reader(new PhotoReader(this)) {
    connect(m_reader, &PhotoReader::photoRead, this, &CaptureScreen::photoRead);
    connect(m_reader, &PhotoReader::readFailed, this, &CaptureScreen::photoReadFailed);
    m_view = new CameraView(this);
    m_ui->setupUi(m_view);
    connect(m_ui->snapButton, &QPushButton::clicked, this, [this] { snapPicture(); });
    setAcceptDrops(true);
    // Only the screen on show takes the paste: a hidden widget's shortcut is not active.
    auto* paste = new QShortcut(QKeySequence::Paste, this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, [this] { pasteFromClipboard(); });
    connect(&m_session.settings(), &Settings::languagePairChanged, this,
            &CaptureScreen::updateOcrDataNote);
    // Both calls write to widgets that setupUi creates, so they must stay after it.
    updateTexts();
    updateOcrDataNote();
}

CaptureScreen::~CaptureScreen() {
    // The overlay lives in the window, not in this screen.
    delete m_readingOverlay.data();
    if (m_picker) {
        // Cut off first, so that nothing the picker emits while being dismissed reaches a
        // half-destroyed screen.
        disconnect(m_picker, nullptr, this, nullptr);
        m_picker->dismiss();
        m_picker->deleteLater();
    }
}

ImagePickerSource& CaptureScreen::imagePickerSource() const {
    return m_pickerSource ? *m_pickerSource : ImagePickerSource::system();
}

void CaptureScreen::setAlbumsMode(bool albumsMode) {
    m_albumsMode = albumsMode;
    updateTexts();
}

// The title, key and notice all follow m_albumsMode, so a change of that flag must come through
// here again. In albums mode the two notice labels carry instructions instead of the
// missing-camera text.
void CaptureScreen::updateTexts() {
    setTitle(m_albumsMode ? tr("Albums") : tr("Camera"));
    const QString action =
        m_albumsMode ? QStringLiteral("Choose Photo") : QStringLiteral("Take Photo");
    m_ui->snapButton->setText(action);
    m_ui->snapButton->setAccessibleName(action);
    m_ui->snapButton->setIcon(
        whiteIcon(m_albumsMode ? QStringLiteral("tab-albums") : QStringLiteral("tab-camera")));
    if (m_albumsMode) {
        m_ui->noCameraLabel1->setText(tr("Choose a photo of printed text"));
        m_ui->noCameraLabel2->setText(tr("or drop a picture file here, or paste a picture "
                                         "with Ctrl+V."));
    } else {
        m_ui->noCameraLabel1->setText(tr("No camera found"));
        m_ui->noCameraLabel2->setText(tr("Connect a camera, or choose a photo on the Albums tab. "
                                         "You can also drop a picture file here, or paste a "
                                         "picture with Ctrl+V."));
    }
}

PhotoReadingOverlay* CaptureScreen::readingOverlay() const {
    return m_readingOverlay;
}

void CaptureScreen::updateOcrDataNote() {
    Settings& settings = m_session.settings();
    const QString sourceId = settings.sourceLanguageId();
    const QString name =
        Settings::stripLanguageQualifier(settings.languageDisplayNameFromId(sourceId));
    const QString code = settings.tesseractLanguageFromId(sourceId);
    const QString dataName = Settings::stripLanguageQualifier(Settings::ocrDataLanguageName(code));
    QString note;
    if (code.isEmpty())
        note = QStringLiteral("No OCR data for %1 is installed: photos cannot be read in it.")
                   .arg(name);
    else if (dataName == name)
        note = QStringLiteral("Photos are read with the %1 OCR data.").arg(name);
    else
        note = QStringLiteral("Photos are read with the %1 OCR data: no OCR data for %2 is "
                              "installed.")
                   .arg(dataName, name);
    m_ui->ocrDataLabel->setText(note);
}

QLabel* CaptureScreen::ocrDataLabel() const {
    return m_ui->ocrDataLabel;
}

QPushButton* CaptureScreen::snapButton() const {
    return m_ui->snapButton;
}

QLabel* CaptureScreen::noCameraLabel1() const {
    return m_ui->noCameraLabel1;
}

QLabel* CaptureScreen::noCameraLabel2() const {
    return m_ui->noCameraLabel2;
}

void CaptureScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // A window coming back from the task bar is not the person coming to the tab.
    if (event->spontaneous())
        return;
    // With a camera at hand the camera tab needs no excuse.
    const bool cameraAtHand =
        imagePickerSource().isSourceTypeAvailable(ImagePickerController::SourceType::Camera);
    // Availability is asked again on each such show, so a camera connected meanwhile is taken into
    // account the next time the tab opens. Albums mode keeps the labels whatever the answer, since
    // they hold its instructions.
    const bool showNotice = m_albumsMode || !cameraAtHand;
    m_ui->noCameraLabel1->setVisible(showNotice);
    m_ui->noCameraLabel2->setVisible(showNotice);
    performInitialTasks();
}

void CaptureScreen::resizeEvent(QResizeEvent*) {
    m_view->setGeometry(rect());
}

// Without a camera the flag stays set, so a later show can still act on it. Once the timer is
// started the flag is cleared, or each return to the tab would open the picker again. The timer is
// bound to this screen and does not fire after its destruction.
void CaptureScreen::performInitialTasks() {
    if (!m_popupCamera ||
        !imagePickerSource().isSourceTypeAvailable(ImagePickerController::SourceType::Camera))
        return;
    QTimer::singleShot(100, Qt::PreciseTimer, this, &CaptureScreen::snapPicture);
    m_popupCamera = false;
}

// The gate for photos: an empty OCR code means the source language cannot be read. The alert is
// already up when this returns false, so callers simply stop.
bool CaptureScreen::checkLanguage() {
    Settings& settings = m_session.settings();
    const QString sourceId = settings.sourceLanguageId();
    if (!settings.tesseractLanguageFromId(sourceId).isEmpty())
        return true;
    const QString name =
        Settings::stripLanguageQualifier(settings.languageDisplayNameFromId(sourceId));
    showAlert(QStringLiteral("Camera input not available"),
              QStringLiteral("Camera input is not supported for selected language (%1). Select "
                             "different source language and try again.")
                  .arg(name));
    return false;
}

void CaptureScreen::showAlert(const QString& title, const QString& message) {
    auto* alert = new AlertView(title, message, QStringLiteral("OK"), {});
    alert->showInWindow(window());
}

void CaptureScreen::snapPicture() {
    if (!checkLanguage())
        return;
    // One picker at a time: a second request while it shows changes nothing.
    if (m_picker)
        return;
    const auto sourceType = m_albumsMode ? ImagePickerController::SourceType::PhotoLibrary
                                         : ImagePickerController::SourceType::Camera;
    if (!imagePickerSource().isSourceTypeAvailable(sourceType)) {
        showAlert(QStringLiteral("No camera"),
                  QStringLiteral("This computer has no camera. Choose a photo on the Albums tab, "
                                 "or drop or paste a picture here."));
        return;
    }
    // The signals are connected before presentIn, so an answer given while the picker is being
    // presented is not lost.
    m_picker = imagePickerSource().makePicker(sourceType);
    connect(m_picker, &ImagePickerController::imagePicked, this, &CaptureScreen::usePickedImage);
    connect(m_picker, &ImagePickerController::filePicked, this, &CaptureScreen::usePickedFile);
    connect(m_picker, &ImagePickerController::cancelled, this, &CaptureScreen::cancelPicker);
    m_picker->presentIn(window());
}

void CaptureScreen::dismissPicker() {
    if (!m_picker)
        return;
    ImagePickerController* picker = m_picker;
    // Forgotten and disconnected before dismiss(), so that a signal sent during the dismissal
    // cannot lead back into cancelPicker or take a second photo.
    m_picker = nullptr;
    disconnect(picker, nullptr, this, nullptr);
    picker->dismiss();
    // It may be the caller: it goes on a later turn.
    picker->deleteLater();
}

// Also the way in for pictures that came without a picker; dismissPicker then does nothing. A null
// image or one without pixels ends in an alert and leaves the navigation stack alone.
void CaptureScreen::usePickedImage(std::shared_ptr<Image> image) {
    dismissPicker();
    // A picture at hand replaces one still being read.
    m_reader->cancel();
    removeReadingOverlay();
    if (!image || image->pixels().isNull()) {
        showAlert(QStringLiteral("Cannot use photo"),
                  QStringLiteral("The picture could not be read."));
        return;
    }
    pushCropScreen(std::move(image));
}

void CaptureScreen::usePickedFile(const QString& path) {
    dismissPicker();
    // Kept for photoReadFailed, which runs only when the read has ended and the path is no longer
    // at hand.
    m_readingName = QFileInfo(path).fileName();
    readPhoto(PhotoSource{path, {}});
}

// The source holds either a path or encoded bytes, with the other part left empty. An overlay from
// an earlier read is removed first, so at most one stands in the window.
void CaptureScreen::readPhoto(const PhotoSource& source) {
    removeReadingOverlay();
    auto* overlay = new PhotoReadingOverlay(tr("Opening photo..."));
    connect(overlay, &PhotoReadingOverlay::cancelled, this, [this] {
        m_reader->cancel();
        m_readingOverlay = nullptr; // it takes itself away
        // The keys come back to where the photo is chosen again.
        if (isVisible())
            m_ui->snapButton->setFocus(Qt::OtherFocusReason);
    });
    overlay->showIn(window());
    m_readingOverlay = overlay;
    // Read reduced for the crop screen, which takes this screen's place; a cut-out finer than
    // the reduced copy is read from the file's bytes.
    const QSize shown = size() * devicePixelRatioF();
    // The size handed over is in device pixels: a screen of 800 x 600 at a ratio of 2 passes 1600
    // x 1200.
    m_reader->read(source, ImageUtils::framingReadSize(shown, CropGeometry::cutOutLongerSide));
}

void CaptureScreen::photoRead(std::shared_ptr<Image> image) {
    removeReadingOverlay();
    pushCropScreen(std::move(image));
}

void CaptureScreen::photoReadFailed(const QString& why) {
    removeReadingOverlay();
    const QString reason = why.isEmpty() ? QStringLiteral("unreadable") : why;
    // An empty name marks pasted or dropped bytes, which get the alert without a file name. For
    // files both values go into one arg() call, which fills them in a single pass, so a "%2"
    // inside a file name is left as it is.
    if (m_readingName.isEmpty())
        showAlert(QStringLiteral("Cannot use photo"),
                  QStringLiteral("The picture could not be read (%1).").arg(reason));
    else
        showAlert(QStringLiteral("Cannot open photo"),
                  QStringLiteral("\"%1\" cannot be read as a picture (%2). Choose a JPEG or PNG "
                                 "photo.")
                      .arg(m_readingName, reason));
}

void CaptureScreen::removeReadingOverlay() {
    if (m_readingOverlay)
        m_readingOverlay->remove();
    m_readingOverlay = nullptr;
}

// The picker is gone before the signal goes out, so a listener finds picker() null and may open
// another.
void CaptureScreen::cancelPicker() {
    dismissPicker();
    emit pickerCancelled();
}

// True means that the read has been started; whether the file is a picture shows later, in
// photoRead or photoReadFailed.
bool CaptureScreen::takePhotoFromFile(const QString& path) {
    if (!checkLanguage())
        return false;
    usePickedFile(path);
    return true;
}

bool CaptureScreen::takePhoto(std::shared_ptr<Image> image) {
    if (!checkLanguage())
        return false;
    usePickedImage(std::move(image));
    return true;
}

// Looks only at what is offered and decodes nothing. A local file counts whatever its type, so one
// that is no picture is accepted here and refused only by the reader.
bool CaptureScreen::mimeDataHoldsPhoto(const QMimeData* data) {
    return data &&
           (data->hasImage() || !pictureBytesFormat(data).isEmpty() || !localFiles(data).isEmpty());
}

bool CaptureScreen::takePhotoFromMimeData(const QMimeData* data) {
    if (!data)
        return false;
    // Files come first, then encoded bytes, then a decoded picture. Of several files only the
    // first is taken, and a refusal for the language ends the search without trying the other
    // forms.
    const QStringList files = localFiles(data);
    if (!files.isEmpty())
        return takePhotoFromFile(files.first());
    // Decoding them here would hold the window: Qt's own conversion to a picture is skipped.
    if (const QString format = pictureBytesFormat(data); !format.isEmpty()) {
        if (!checkLanguage())
            return false;
        // Without this a failure would be reported under the name of a file read earlier.
        m_readingName.clear();
        readPhoto(PhotoSource{{}, data->data(format)});
        return true;
    }
    if (data->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(data->imageData());
        // A picture that could not be converted is null and falls through to false, without an
        // alert. Format_RGB32 has no alpha channel, so transparency is not carried on.
        if (!picture.isNull())
            return takePhoto(
                std::make_shared<Image>(picture.convertToFormat(QImage::Format_RGB32)));
    }
    return false;
}

void CaptureScreen::pasteFromClipboard() {
    // Only while this screen itself is on show and no picker or read covers it.
    if (m_picker || m_reader->isReading() || !isVisible())
        return;
    takePhotoFromMimeData(QGuiApplication::clipboard()->mimeData());
}

void CaptureScreen::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_picker && !m_reader->isReading() && mimeDataHoldsPhoto(event->mimeData()))
        event->acceptProposedAction();
}

void CaptureScreen::dropEvent(QDropEvent* event) {
    // Asked again because a picker or a read may have begun since the drag entered.
    if (m_picker || m_reader->isReading() || !mimeDataHoldsPhoto(event->mimeData()))
        return;
    event->acceptProposedAction();
    takePhotoFromMimeData(event->mimeData());
}

void CaptureScreen::pushCropScreen(std::shared_ptr<Image> image) {
    // Sent before the stack is touched, so a flow on the other photo tab can end before the crop
    // screen appears here.
    emit photoFlowStarted();
    NavigationController* stack = navigationController();
    if (!stack)
        return;
    // Nothing of an earlier flow of this tab stays under the new one.
    stack->popToRootScreenAnimated(false);
    auto* crop = new CropScreen(m_session, std::move(image));
    crop->setObjectName("cropScreen");
    connect(crop, &CropScreen::recognized, this, &CaptureScreen::showRecognizedText);
    stack->pushScreen(crop, true);
}

// Takes the crop screen off without animation, so only the arrival of the correction screen is
// seen. Missing text opens an empty correction screen and a missing image one without a picture.
// The image from beautifyImageForDisplay is also the one that later goes out with
// translationRequested.
void CaptureScreen::showRecognizedText(const std::optional<QString>& text,
                                       std::shared_ptr<Image> image) {
    NavigationController* stack = navigationController();
    if (stack)
        stack->popScreenAnimated(false);
    Vibration::play(this);
    std::shared_ptr<Image> display = image ? ImageUtils::beautifyImageForDisplay(*image) : nullptr;
    auto* correction = new CorrectionScreen(display, text.value_or(QString()));
    correction->setObjectName("correctionScreen");
    connect(correction, &CorrectionScreen::textConfirmed, this,
            &CaptureScreen::translationRequested);
    // Without a stack nobody would take over the parentless screen, so it is deleted here.
    if (stack)
        stack->pushScreen(correction, true);
    else
        delete correction;
}
