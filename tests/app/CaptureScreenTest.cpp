// The camera and albums tabs in the real window on Qt's offscreen platform, with a picker the
// test drives; the real file dialog and camera screen in their own tests at the end.

#include "ui/capture/CaptureScreen.h"
#include "LocalHttpServer.h"
#include "ProgressiveJpeg.h"
#include "WindowUnderTest.h"
#include "app/MainWindow.h"
#include "image/Image.h"
#include "model/Archive.h"
#include "model/Settings.h"
#include "model/TranslateJob.h"
#include "platform/Paths.h"
#include "ui/capture/CameraPicker.h"
#include "ui/capture/CorrectionScreen.h"
#include "ui/capture/CropHandleView.h"
#include "ui/capture/CropMaskView.h"
#include "ui/capture/CropScreen.h"
#include "ui/capture/PhotoLibraryPicker.h"
#include "ui/capture/PhotoReader.h"
#include "ui/capture/PhotoReadingOverlay.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/TextView.h"
#include "ui/kit/Vibration.h"
#include "ui/translate/ResultTextView.h"
#include "ui/translate/TranslateScreen.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtMath>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Takes the camera and albums screens through the app's photo path: a tab tap, a picker's answer,
// the reading of the photo, cropping, correction, and the hand-over to the translate tab and the
// archive. The fixture opens a main window whose capture screens get their pickers from a scripted
// source, and a local HTTP server answers the translation requests. A test taps a tab, waits for
// the picker, emits one of its signals and then looks at the top of that tab's navigation stack.
// Settings, environment variables, the clipboard and open alerts are shared state, so loops put
// the window back before the next round. The tests of the real pickers work on a bare widget
// instead of the fixture.
constexpr int kWait = 5000; // every wait is bounded

using SourceType = ImagePickerController::SourceType;

class ScriptedPickerSource;

// A picker that shows nothing and answers when the test says so.
class ScriptedPicker : public ImagePickerController {
public:
    explicit ScriptedPicker(SourceType sourceType) : ImagePickerController(sourceType) {}
    // Only records the call: no widget is made and nothing is answered, so the capture screen
    // hears of a result when the test emits imagePicked, filePicked or cancelled on this object.
    void presentIn(QWidget* window) override {
        presentedIn = window;
        shown = true;
    }
    // Leaves presentedIn as it was, so shown is the one to read for whether the picker is still
    // up.
    void dismiss() override { shown = false; }
    QWidget* presentedIn = nullptr;
    bool shown = false;
};

class ScriptedPickerSource : public ImagePickerSource {
public:
    // May be changed in the middle of a test, since isSourceTypeAvailable reads it afresh at each
    // call.
    bool hasCamera = true;
    // The size counts all pickers ever made, which is how the tests tell that a tap opened one or
    // did not. The entries are guarded pointers: one turns null if its picker is deleted, but it
    // stays in the list and the count holds.
    QList<QPointer<ScriptedPicker>> made;

    bool isSourceTypeAvailable(SourceType sourceType) override {
        return sourceType == SourceType::PhotoLibrary || hasCamera;
    }
    ImagePickerController* makePicker(SourceType sourceType) override {
        // Made without a parent, and this source does not delete it; it keeps just the guarded
        // pointer.
        auto* picker = new ScriptedPicker(sourceType);
        made.append(picker);
        return picker;
    }
    // Null when no picker was made yet, and also when the newest one has been deleted since.
    ScriptedPicker* last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

QByteArray answerFor(const QByteArray& translation) {
    // The translation is pasted into the JSON as it is, without escaping, so it must not contain
    // quotes, backslashes or line breaks. The 200 in the body is a field of the answer, apart from
    // the HTTP status given to the server.
    return R"({"responseData": {"translatedText": ")" + translation +
           R"("}, "responseDetails": null, "responseStatus": 200})";
}

std::shared_ptr<Image> samplePhoto() {
    // The size is what later tests compare with: a photo that went through a file or the clipboard
    // must come out as 480 x 360 again.
    QImage pixels(480, 360, QImage::Format_RGB32);
    pixels.fill(QColor(230, 225, 210));
    return std::make_shared<Image>(pixels);
}

class CaptureScreenTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        // Both variables are set before openWindow, so whatever the window reads from the
        // environment while it is built already points at the temporary folder and the local
        // server.
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        qputenv("TRALUCENT_SERVICE_HOST", m_service.host());
        m_service.setAnswer(LocalHttpServer::Answer::http(200, answerFor("Hello world")));
        MainWindow::Factories factories;
        // The same factory and the same picker source serve both tabs, so the count in
        // m_pickers.made covers camera and albums together. The screens keep a plain pointer to a
        // fixture member, which must therefore outlive the window.
        factories.makeCaptureScreen = [this](Session& session) {
            auto* screen = new CaptureScreen(session);
            screen->setImagePickerSource(&m_pickers);
            return screen;
        };
        ASSERT_TRUE(openWindow(m_window, factories));
    }

    // Closes the window while the server, the picker source and the documents folder still exist;
    // they are destroyed with the fixture, after this has run.
    void TearDown() override { closeWindow(m_window); }

    CaptureScreen* camera() const { return m_window->captureScreen(); }
    CaptureScreen* albums() const { return m_window->albumsScreen(); }
    NavigationController* cameraStack() const { return m_window->cameraNavigationController(); }
    NavigationController* albumsStack() const { return m_window->albumsNavigationController(); }
    TabBarController* tabs() const { return m_window->tabBarController(); }

    // Taps a tab and waits for the picker it opens (none after the wait: null).
    ScriptedPicker* tapAndWaitForPicker(int tab) {
        // The count before the tap is the mark to compare with, so a picker from an earlier tap is
        // not mistaken for a new one. The result of the wait is not used; the count is compared
        // again after it.
        const auto before = m_pickers.made.size();
        tabs()->userTappedTab(tab);
        QTest::qWaitFor([&] { return m_pickers.made.size() > before; }, 1000);
        return m_pickers.made.size() > before ? m_pickers.last() : nullptr;
    }

    // The crop screen the stack shows once the photo has been read (none after the wait: null).
    static CropScreen* waitForCropScreen(NavigationController* stack) {
        // Polls while events are processed, because a picked file is read on another thread and
        // the crop screen arrives some time after the signal. A stack that already shows a crop
        // screen satisfies the wait at once.
        const bool came = QTest::qWaitFor(
            [&] { return qobject_cast<CropScreen*>(stack->topScreen()) != nullptr; }, kWait);
        return came ? qobject_cast<CropScreen*>(stack->topScreen()) : nullptr;
    }

    AlertView* waitForAlert() {
        // An alert that is still open from before ends the wait at once, so a test that expects a
        // second alert has to close the first.
        QTest::qWaitFor([] { return !AlertView::visibleAlerts().isEmpty(); }, kWait);
        // value(0) gives null for an empty list, where first() would not be allowed.
        return AlertView::visibleAlerts().value(0);
    }

    // Picks a photo on the tab's picker; the crop screen comes up.
    CropScreen* pickPhoto(int tab) {
        ScriptedPicker* picker = tapAndWaitForPicker(tab);
        if (!picker)
            return nullptr;
        // The picture is handed over in memory, so nothing has to be read and the crop screen is
        // expected on the stack as soon as emit returns. That is why there is no wait here, unlike
        // after filePicked. If another screen is on top, the cast returns null and the caller's
        // ASSERT reports it.
        emit picker->imagePicked(samplePhoto());
        NavigationController* stack = tab == 1 ? cameraStack() : albumsStack();
        return qobject_cast<CropScreen*>(stack->topScreen());
    }

    QTemporaryDir m_documents;
    LocalHttpServer m_service;
    ScriptedPickerSource m_pickers;
    // Declared last and so destroyed first, before the picker source and the server that its
    // screens work with.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(CaptureScreenTest, EachTabHasItsVisibleControl) {
    // isVisible is true only when the parents are shown as well, so each tab has to be selected
    // before its controls are checked.
    tabs()->setSelectedScreen(cameraStack());
    EXPECT_TRUE(camera()->snapButton()->isVisible());
    EXPECT_EQ(camera()->snapButton()->accessibleName(), "Take Photo");
    EXPECT_EQ(camera()->snapButton()->text(), "Take Photo");
    // isHidden asks about the label itself. A negated isVisible would also pass if just a parent
    // were hidden.
    EXPECT_TRUE(camera()->noCameraLabel1()->isHidden()) << "there is a camera";
    tabs()->setSelectedScreen(albumsStack());
    EXPECT_TRUE(albums()->snapButton()->isVisible());
    EXPECT_EQ(albums()->snapButton()->accessibleName(), "Choose Photo");
    EXPECT_TRUE(albums()->noCameraLabel1()->isVisible()) << "the albums tab keeps its labels";
    EXPECT_TRUE(m_pickers.made.isEmpty()) << "a programmatic selection opens nothing";
}

TEST_F(CaptureScreenTest, TheControlOpensThePickerFromTheKeyboardAndWithoutACameraSaysSo) {
    m_pickers.hasCamera = false; // neither tab opens its picker by itself
    tabs()->userTappedTab(2);
    // Gives an opening that was scheduled for later the time to happen; checking straight after
    // the tap would miss it.
    QTest::qWait(300);
    EXPECT_TRUE(m_pickers.made.isEmpty());
    albums()->snapButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(albums()->snapButton(), Qt::Key_Space);
    ASSERT_EQ(m_pickers.made.size(), 1);
    EXPECT_EQ(m_pickers.last()->sourceType(), SourceType::PhotoLibrary);
    // Ends the first picker in the normal way before the other tab is tried.
    emit m_pickers.last()->cancelled();

    tabs()->userTappedTab(1);
    EXPECT_TRUE(camera()->noCameraLabel1()->isVisible()) << "there is no camera";
    QTest::mouseClick(camera()->snapButton(), Qt::LeftButton);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "No camera");
    // Still the one picker from the albums tab, so the click without a camera made none.
    EXPECT_EQ(m_pickers.made.size(), 1);
}

// The resources of the build without the OCR data of the given codes, as an installation where
// the package's recommended data is missing.
class ResourcesWithout {
public:
    explicit ResourcesWithout(const QStringList& codes) {
        m_old = qgetenv("TRALUCENT_RESOURCES");
        // Looked up before the variable is replaced below, so the links point into the resource
        // folder that was in force until now.
        const QDir real(Paths::resourceDirectory());
        for (const QFileInfo& file : real.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            // completeBaseName cuts off the last suffix, so an entry is left out when the rest of
            // its name equals a code. Only the top level is compared: a folder is linked whole,
            // with all it contains.
            if (!codes.contains(file.completeBaseName()))
                QFile::link(file.absoluteFilePath(), m_folder.filePath(file.fileName()));
        }
        qputenv("TRALUCENT_RESOURCES", m_folder.path().toUtf8());
    }
    // Runs on every way out of the test, also when a failed ASSERT returns early, so later tests
    // find the former resources.
    ~ResourcesWithout() { qputenv("TRALUCENT_RESOURCES", m_old); }

private:
    QTemporaryDir m_folder;
    QByteArray m_old;
};

TEST_F(CaptureScreenTest, TheScreenSaysWhichOcrDataPhotosAreReadWith) {
    Settings& settings = instance<Session>().settings();
    // Must be made before the languages are set, as the notes depend on which data is found.
    // Without "cat", Catalan is read with the Spanish data and the note says why; without "jpn",
    // Japanese has nothing to fall back on.
    const ResourcesWithout resources({"cat", "jpn"});
    struct Case {
        const char* languageId;
        const char* note;
    };
    for (const Case& c :
         {Case{"pt", "Photos are read with the Portuguese OCR data."},
          Case{"zh-TW", "Photos are read with the Chinese OCR data."},
          Case{"ca", "Photos are read with the Spanish OCR data: no OCR data for Catalan is "
                     "installed."},
          Case{"ja", "No OCR data for Japanese is installed: photos cannot be read in it."}}) {
        SCOPED_TRACE(c.languageId);
        settings.setSourceLanguageId(c.languageId);
        // The labels are compared right after this call with no wait in between, so both screens
        // have to renew their note during the announcement, the one that is not in front included.
        settings.announceLanguagePairChange();
        for (CaptureScreen* screen : {camera(), albums()})
            EXPECT_EQ(screen->ocrDataLabel()->text(), c.note);
    }
}

TEST_F(CaptureScreenTest, ALanguageWithoutOcrGetsAnAlertInsteadOfAPicker) {
    struct Case {
        const char* languageId;
        const char* named;
    };
    // With "chi_tra" gone, zh-TW gets no substitute, and the alert calls it plainly "Chinese".
    const ResourcesWithout resources({"jpn", "chi_tra"});
    for (const Case& c : {Case{"ja", "Japanese"}, Case{"zh-TW", "Chinese"}}) {
        SCOPED_TRACE(c.languageId);
        instance<Session>().settings().setSourceLanguageId(c.languageId);
        tabs()->userTappedTab(1);
        AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Camera input not available");
        EXPECT_EQ(alert->message(),
                  QString("Camera input is not supported for selected language (%1). Select "
                          "different source language and try again.")
                      .arg(c.named));
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
        QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
        // The alert has to be gone as soon as the button is clicked. If it lingered, waitForAlert
        // would return it in the next round and the second language would be checked against the
        // first one's message.
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        EXPECT_TRUE(m_pickers.made.isEmpty());
        EXPECT_EQ(cameraStack()->topScreen(), camera());
        // Leaves the camera tab, so that the tap of the next round comes from another tab again.
        tabs()->userTappedTab(0);
    }
}

TEST_F(CaptureScreenTest, ThePickerOpensOncePerTapAndNotOnTheWayBack) {
    ScriptedPicker* picker = tapAndWaitForPicker(1);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), SourceType::Camera);
    EXPECT_EQ(picker->presentedIn, m_window.get());
    EXPECT_FALSE(camera()->popupCamera()) << "cleared when scheduled";

    // Picked: the crop screen; back from it to the camera screen opens nothing.
    emit picker->imagePicked(samplePhoto());
    EXPECT_FALSE(picker->shown) << "dismissed";
    ASSERT_NE(qobject_cast<CropScreen*>(cameraStack()->topScreen()), nullptr);
    cameraStack()->popScreenAnimated(false);
    QTest::qWait(300);
    // The wait before this would let a picker scheduled by the return to the camera screen show
    // up; the count stays at the one from the first tap.
    EXPECT_EQ(m_pickers.made.size(), 1);

    // Re-tapping the tab on the camera screen opens it again; from the correction screen, the
    // way back opens nothing and a re-tap is ignored.
    CropScreen* crop = pickPhoto(1);
    // The camera tab is still selected with its root screen on top, so this pick went through a
    // re-tap of the same tab.
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(m_pickers.made.size(), 2);
    // Called directly in place of a recognition, which keeps the OCR engine out of this test. The
    // correction screen takes the place of the crop screen.
    camera()->showRecognizedText(QString("Hola"), samplePhoto());
    ASSERT_NE(qobject_cast<CorrectionScreen*>(cameraStack()->topScreen()), nullptr);
    // The same re-tap that opened a picker a moment ago, but now with another screen above the
    // camera screen.
    tabs()->userTappedTab(1);
    QTest::qWait(300);
    EXPECT_EQ(m_pickers.made.size(), 2);
    EXPECT_NE(qobject_cast<CorrectionScreen*>(cameraStack()->topScreen()), nullptr);
    cameraStack()->popScreenAnimated(false);
    QTest::qWait(300);
    EXPECT_EQ(m_pickers.made.size(), 2);

    // Coming back to the tab from another is a new tap.
    tabs()->userTappedTab(0);
    ASSERT_NE(tapAndWaitForPicker(1), nullptr);
    EXPECT_EQ(m_pickers.made.size(), 3);
}

TEST_F(CaptureScreenTest, CancellingThePickerSelectsTheTranslateTab) {
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), SourceType::PhotoLibrary);
    EXPECT_EQ(tabs()->selectedScreen(), albumsStack());
    emit picker->cancelled();
    EXPECT_FALSE(picker->shown);
    // Checked without a wait: the tab changes while the signal is being delivered.
    EXPECT_EQ(tabs()->selectedScreen(), m_window->manualNavigationController());
    EXPECT_EQ(albumsStack()->topScreen(), albums());
}

TEST_F(CaptureScreenTest, PickingOnOneTabReturnsTheOtherTabToItsRoot) {
    struct Case {
        const char* name;
        bool recognized; // the other tab shows the correction screen, else the crop screen
        int first;
    };
    for (const Case& c : {Case{"crop on camera", false, 1}, Case{"correction on camera", true, 1},
                          Case{"crop on albums", false, 2}}) {
        SCOPED_TRACE(c.name);
        const int second = c.first == 1 ? 2 : 1;
        NavigationController* firstStack = c.first == 1 ? cameraStack() : albumsStack();
        NavigationController* secondStack = c.first == 1 ? albumsStack() : cameraStack();
        ASSERT_NE(pickPhoto(c.first), nullptr);
        if (c.recognized)
            (c.first == 1 ? camera() : albums())
                ->showRecognizedText(QString("Hola"), samplePhoto());
        // Two in all three cases, the root and one screen above it, because the correction screen
        // replaces the crop screen and is not stacked on it.
        ASSERT_EQ(firstStack->viewControllers().size(), 2);
        ASSERT_NE(pickPhoto(second), nullptr);
        // The first tab lost its unfinished photo when the second one received its own, without
        // being selected or touched itself.
        EXPECT_EQ(firstStack->viewControllers().size(), 1);
        EXPECT_EQ(secondStack->viewControllers().size(), 2);
        // Brings the second stack back to its root, so that the next case starts with both stacks
        // at one screen.
        secondStack->popToRootScreenAnimated(false);
        tabs()->userTappedTab(0);
    }
}

TEST_F(CaptureScreenTest, AFileThatIsNoPictureGivesAnAlertNamingIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath("holiday.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(path);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Cannot open photo");
    // The quotation marks are part of the match, so a message with the full path in front of the
    // name would fail.
    EXPECT_TRUE(alert->message().contains("\"holiday.jpg\"")) << alert->message().toStdString();
    EXPECT_EQ(albumsStack()->topScreen(), albums()) << "no empty crop screen";
}

TEST_F(CaptureScreenTest, APickedFileIsReadUprightByItsOrientation) {
    // A JPEG stored sideways with EXIF orientation 6 (turn right): displayed 30 wide, 40 tall.
    QTemporaryDir folder;
    const QString path = folder.filePath("sideways.jpg");
    QImage stored(40, 30, QImage::Format_RGB32);
    stored.fill(Qt::white);
    QImageWriter writer(path, "jpeg");
    // The JPEG writer stores this as orientation metadata and leaves the pixels alone. The file
    // therefore holds 40 x 30, and a reader that ignores the tag would hand 40 x 30 to the crop
    // screen.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(path);
    CropScreen* crop = waitForCropScreen(albumsStack());
    ASSERT_NE(crop, nullptr);
    ASSERT_NE(crop->image(), nullptr);
    EXPECT_EQ(crop->image()->size(), QSize(30, 40));
}

TEST_F(CaptureScreenTest, RecognizedTextGoesThroughCorrectionToTheTranslateTab) {
    ASSERT_NE(pickPhoto(2), nullptr);
    // The counter is shared by the whole process, so the test compares the difference and not the
    // value.
    const int vibrations = Vibration::count();
    // Strongly coloured on purpose: red 200 against green and blue 40 can come out equal only if
    // the picture was really turned to grey.
    QImage colourful(120, 40, QImage::Format_RGB32);
    colourful.fill(QColor(200, 40, 40));
    albums()->showRecognizedText(QString("Hola mundo"), std::make_shared<Image>(colourful));
    EXPECT_EQ(Vibration::count(), vibrations + 1);
    ASSERT_EQ(albumsStack()->viewControllers().size(), 2) << "the crop screen is gone";
    auto* correction = qobject_cast<CorrectionScreen*>(albumsStack()->topScreen());
    ASSERT_NE(correction, nullptr);
    EXPECT_EQ(correction->textView()->text(), "Hola mundo");
    ASSERT_NE(correction->image(), nullptr);
    const QImage display = correction->image()->upright();
    EXPECT_EQ(display.size(), QSize(120, 40));
    const QColor pixel = display.pixelColor(60, 20);
    EXPECT_TRUE(pixel.red() == pixel.green() && pixel.green() == pixel.blue()) << "grey copy";

    // Holds the picture beyond the life of the correction screen, so that it can be compared with
    // the translate tab's picture below.
    const std::shared_ptr<Image> displayPicture = correction->image();
    // Gives the text view the keys before typing. The click goes to the middle of the viewport,
    // and the cursor must end up behind the text for "Hola mundo!" to come out.
    QTest::mouseClick(correction->textView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(correction->textView(), "!");
    QTest::mouseClick(correction->rightBarButtonItem(), Qt::LeftButton);
    correction = nullptr; // popped by the hand-over
    EXPECT_EQ(tabs()->selectedScreen(), m_window->manualNavigationController());
    EXPECT_EQ(albumsStack()->viewControllers().size(), 1);
    TranslateScreen* main = m_window->translateScreen();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return main->inputTextView()->text() == "Hola mundo!"; }, kWait));
    // Compares the pointers: the translate tab has to show the very same picture object, not an
    // equal copy.
    EXPECT_EQ(main->inputImage(), displayPicture);
    // A request at the server shows that the hand-over started the translation by itself; the test
    // pressed nothing on the translate tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_service.requests().isEmpty(); }, kWait));
}

TEST_F(CaptureScreenTest, ADropOrAPasteTakesTheSameRoad) {
    QTemporaryDir folder;
    const QString path = folder.filePath("page.png");
    ASSERT_TRUE(samplePhoto()->pixels().save(path));
    QImage pasted(64, 48, QImage::Format_RGB32);
    pasted.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    ASSERT_TRUE(jpegBuffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(samplePhoto()->pixels().save(&jpegBuffer, "JPEG"));
    // Another program's clipboard offers the picture's bytes.
    enum class How { DropFile, PasteImage, PasteJpegBytes, PasteFile, PastePathText };
    for (How how : {How::DropFile, How::PasteImage, How::PasteJpegBytes, How::PasteFile,
                    How::PastePathText}) {
        SCOPED_TRACE(int(how));
        m_pickers.hasCamera = false; // nothing opens by itself
        tabs()->userTappedTab(2);
        ASSERT_TRUE(albums()->isVisible());
        // Made anew in each round, because the clipboard takes ownership of what it is given.
        auto* data = new QMimeData();
        if (how == How::PasteImage)
            data->setImageData(pasted);
        else if (how == How::PasteJpegBytes)
            data->setData(QStringLiteral("image/jpeg"), jpeg);
        else if (how == How::PastePathText)
            data->setText(path);
        else
            data->setUrls({QUrl::fromLocalFile(path)});
        if (how == How::DropFile) {
            const QPointF where(160, 200);
            // The drag events just point to the data and do not own it. It has to live until the
            // drop has been handled and is then deleted here, unlike the pasted data, which
            // belongs to the clipboard.
            QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(albums(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(where, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(albums(), &drop);
            delete data;
        } else {
            QApplication::clipboard()->setMimeData(data);
            // Sent to the window and not to the albums screen, so the paste has to find its way to
            // the screen of the selected tab.
            QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        }
        CropScreen* crop = waitForCropScreen(albumsStack());
        ASSERT_NE(crop, nullptr);
        // Only the image put on the clipboard as pixels is the 64 x 48 one; the four other ways
        // all carry the 480 x 360 sample, as PNG file or JPEG bytes.
        EXPECT_EQ(crop->image()->size(), how == How::PasteImage ? QSize(64, 48) : QSize(480, 360));
        EXPECT_TRUE(m_pickers.made.isEmpty());
        albumsStack()->popToRootScreenAnimated(false);
        tabs()->userTappedTab(0);
    }

    // The language rule holds for them too.
    const ResourcesWithout resources({"jpn"});
    instance<Session>().settings().setSourceLanguageId("ja");
    // There is still no camera, so the tap opens neither a picker nor an alert, and the alert
    // below can only come from the paste.
    tabs()->userTappedTab(1);
    auto* data = new QMimeData();
    data->setUrls({QUrl::fromLocalFile(path)});
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(waitForAlert(), nullptr);
    EXPECT_EQ(AlertView::visibleAlerts().value(0)->title(), "Camera input not available");
    EXPECT_EQ(cameraStack()->topScreen(), camera());
}

// A read that waits for the test's word before reading the photo for real, and says on which
// thread it ran.
class GatedReading {
public:
    // The returned function keeps a pointer to this object, so the object must live until the read
    // has ended on its thread.
    PhotoReader::Reading reading() {
        return [this](const PhotoSource& source, const QSize& screen, QString* error) {
            m_thread = QThread::currentThread();
            // Bounded: a read on the window's own thread would otherwise wait for ever.
            m_gate.tryAcquire(1, kWait);
            std::shared_ptr<Image> image = PhotoReader::readPreview(source, screen, error);
            // Counted after the photo has been read, so ended() stays 0 for as long as the gate
            // holds the read back.
            ++m_ended;
            return image;
        };
    }
    // Lets one read through. The semaphore counts, so opening the gate before the read has reached
    // it works as well.
    void open() { m_gate.release(); }
    QThread* thread() const { return m_thread; }
    int ended() const { return m_ended; }

private:
    QSemaphore m_gate;
    // Written on the reading thread and looked at from the test's thread, hence atomic, like the
    // counter below.
    std::atomic<QThread*> m_thread = nullptr;
    std::atomic<int> m_ended = 0;
};

TEST_F(CaptureScreenTest, APickedPhotoIsReadOffTheWindowsThreadBehindTheBusyOverlay) {
    QTemporaryDir folder;
    const QString path = folder.filePath("page.png");
    ASSERT_TRUE(samplePhoto()->pixels().save(path));
    GatedReading gated;
    // Set before the pick, since filePicked starts the read.
    albums()->photoReader().setReading(gated.reading());
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(path);

    // The read waits; the window goes on turning, covered by the overlay.
    PhotoReadingOverlay* overlay = albums()->readingOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->parentWidget(), m_window.get());
    EXPECT_EQ(overlay->accessibleName(), "Opening photo...");
    EXPECT_EQ(overlay->cancelButton()->accessibleName(), "Cancel");
    bool turned = false;
    // Fires only if the window's event loop gets its turn. Together with ended() being 0 below, it
    // shows that the loop ran while the read was still waiting.
    QTimer::singleShot(0, m_window.get(), [&turned] { turned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, kWait));
    EXPECT_EQ(gated.ended(), 0);
    EXPECT_EQ(albumsStack()->topScreen(), albums()) << "no crop screen before the photo is read";

    gated.open();
    CropScreen* crop = waitForCropScreen(albumsStack());
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->image()->size(), QSize(480, 360));
    // The read ran on a thread other than the window's. Had it run on the window's own, the gate
    // would have held up the signal until its time ran out.
    EXPECT_NE(gated.thread(), m_window->thread());
    EXPECT_EQ(albums()->readingOverlay(), nullptr);
}

TEST_F(CaptureScreenTest, ACancelledReadPushesNoCropScreen) {
    QTemporaryDir folder;
    const QString path = folder.filePath("page.png");
    ASSERT_TRUE(samplePhoto()->pixels().save(path));
    enum class How { CancelButton, Escape };
    for (How how : {How::CancelButton, How::Escape}) {
        SCOPED_TRACE(int(how));
        // One gate for each round. It must not go out of scope before its read has ended, which
        // the wait for the thread pool below takes care of.
        GatedReading gated;
        albums()->photoReader().setReading(gated.reading());
        ScriptedPicker* picker = tapAndWaitForPicker(2);
        ASSERT_NE(picker, nullptr);
        emit picker->filePicked(path);
        // A guarded pointer, because cancelling may delete the overlay; the check after the click
        // accepts a deleted overlay as well as a hidden one.
        QPointer<PhotoReadingOverlay> overlay = albums()->readingOverlay();
        ASSERT_NE(overlay, nullptr);
        if (how == How::CancelButton)
            QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(overlay->cancelButton(), Qt::Key_Escape);
        EXPECT_TRUE(!overlay || !overlay->isVisible());
        EXPECT_EQ(albums()->readingOverlay(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), albums()->snapButton());

        // The read ends on its thread; what it would have said is dropped.
        gated.open();
        // The read runs on the global thread pool and cancelling does not interrupt it. Once the
        // pool is idle, the read has returned and its answer, if it sent one, is already in the
        // event queue.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWait));
        EXPECT_EQ(gated.ended(), 1);
        // Delivers what the read posted to this thread. Without these two calls, a crop screen or
        // alert pushed by mistake would come after the checks and go unseen.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(albumsStack()->topScreen(), albums());
        EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
        tabs()->userTappedTab(0);
    }
    // The next photo is read.
    albums()->photoReader().setReading(&PhotoReader::readPreview);
    // The reader has the normal function again by now; the former one pointed to a gate that was
    // destroyed with the loop.
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(path);
    EXPECT_NE(waitForCropScreen(albumsStack()), nullptr);
}

TEST_F(CaptureScreenTest, AJpegOfEndlessScansIsRefusedAsDamaged) {
    QTemporaryDir folder;
    const QString path = folder.filePath("scans.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 20000 scans are far above the limit of 500 named in the message, so the refusal does not
    // hang on the exact count.
    file.write(ProgressiveJpeg::ofScans(samplePhoto()->pixels(), 20000));
    file.close();
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(path);
    AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Cannot open photo");
    // The whole text is compared, so the alert must give the reason for the refusal as well as the
    // file's name.
    EXPECT_EQ(alert->message(),
              "\"scans.jpg\" cannot be read as a picture (the picture is damaged: a progressive "
              "JPEG of more than 500 scans). Choose a JPEG or PNG photo.");
    EXPECT_EQ(albumsStack()->topScreen(), albums());
}

// The sentence of the end-to-end photo, and where it is printed on the upright photo.
const QString kSentence = QStringLiteral("La casa es muy grande.");
// QRect counts its last pixel as inside: right() is 80 + 1040 - 1 = 1119 and bottom() is 730 + 180
// - 1 = 909. Where the outer edge is meant, at 1120 and 910, the test adds 1.
const QRect kSentenceRect(80, 730, 1040, 180);

// A 1200 x 1600 photo of a page with the sentence, a dark block above it and a telephone number
// below, stored turned a quarter turn counter-clockwise (as a phone held sideways takes it), as
// a JPEG file.
QString writeSentencePhoto(const QString& folder) {
    QImage upright(1200, 1600, QImage::Format_RGB32);
    upright.fill(QColor(244, 240, 228));
    QPainter painter(&upright);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // This block and the telephone number lie outside kSentenceRect. The test later expects
    // exactly the sentence, so extra text from them would show that the crop was not applied.
    painter.fillRect(QRect(100, 150, 1000, 320), QColor(40, 52, 70));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(76);
    painter.setFont(font);
    painter.setPen(QColor(25, 25, 30));
    painter.drawText(kSentenceRect, Qt::AlignCenter, kSentence);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(80, 1250, 1040, 120), Qt::AlignCenter, QStringLiteral("TEL 555 0199"));
    painter.end();
    // A negative angle turns counter-clockwise on the screen, and 1200 x 1600 becomes 1600 x 1200.
    // The pixels themselves are turned and no orientation is written, so reading the file cannot
    // set it upright.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const QString path = QDir(folder).filePath(QStringLiteral("sentence.jpg"));
    // An empty path stands for a failed save; the caller checks for it.
    return stored.save(path, "JPEG", 92) ? path : QString();
}

// One finger from `from` to `to` in steps, as QTest touch sequences.
void dragFinger(QWidget* view, QPointingDevice* device, QPointF from, QPointF to) {
    // Each statement sends one touch event: the temporary sequence delivers what was collected
    // when it is destroyed at the semicolon.
    QTest::touchEvent(view, device).press(0, from.toPoint(), view);
    for (int step = 1; step <= 8; ++step) {
        // Goes an eighth of the way at each step and reaches `to` exactly at step 8, so the
        // release happens where the last move ended.
        const QPointF at = from + (to - from) * (step / 8.0);
        QTest::touchEvent(view, device).move(0, at.toPoint(), view);
    }
    QTest::touchEvent(view, device).release(0, to.toPoint(), view);
}

// Two fingers turning clockwise (on screen) around `centre` by `degrees`.
void twistFingers(QWidget* view, QPointingDevice* device, QPointF centre, double degrees) {
    // The fingers sit 70 points from the centre on opposite sides, told apart by the sign. As y
    // grows downwards on the screen, a growing angle moves them clockwise.
    auto finger = [&](double angle, double sign) {
        const double radians = qDegreesToRadians(angle);
        return (centre + sign * 70.0 * QPointF(std::cos(radians), std::sin(radians))).toPoint();
    };
    // Both fingers are in one statement and so in one event. As two statements they would arrive
    // one after the other, first as a touch with one finger.
    QTest::touchEvent(view, device).press(0, finger(0, -1), view).press(1, finger(0, 1), view);
    const int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        // With 100 degrees and 10 steps the fingers turn by 10 degrees at a time, so the view sees
        // a steady rotation and not a jump.
        const double angle = degrees * step / steps;
        QTest::touchEvent(view, device)
            .move(0, finger(angle, -1), view)
            .move(1, finger(angle, 1), view);
    }
    QTest::touchEvent(view, device)
        .release(0, finger(degrees, -1), view)
        .release(1, finger(degrees, 1), view);
}

TEST_F(CaptureScreenTest, ThePhotoRoadWithTheRealEngineEndsInTheArchive) {
    QTemporaryDir folder;
    const QString photo = writeSentencePhoto(folder.path());
    ASSERT_FALSE(photo.isEmpty());
    m_service.setAnswer(LocalHttpServer::Answer::http(200, answerFor("The house is very big.")));
    instance<Session>().settings().setSourceLanguageId("es");
    instance<Session>().settings().setTargetLanguageId("en");

    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    emit picker->filePicked(photo);
    QPointer<CropScreen> crop = waitForCropScreen(albumsStack());
    ASSERT_NE(crop, nullptr);
    // Still lying on its side, as it was stored: the turn upright is left to the gesture below.
    ASSERT_EQ(crop->image()->size(), QSize(1600, 1200));
    QTest::qWait(400); // the push slides in
    CropHandleView* handles = crop->handleView();
    ASSERT_NE(handles, nullptr);

    // A twist of 100 degrees turns the photo upright: one quarter turn clockwise.
    QPointingDevice* touchScreen = QTest::createTouchDevice();
    twistFingers(handles, touchScreen, QRectF(handles->rect()).center(), 100);
    // A turn in either direction gives 1200 x 1600; that it was the right one shows later, when
    // the sentence can be read. The guarded pointer is checked in case the crop screen goes away
    // during the wait.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return crop && !crop->isBusy() && crop->image()->size() == QSize(1200, 1600); },
        20000));

    // Two corners dragged onto the sentence.
    const double s = crop->scaleFactor();
    // Together with the scale this maps a picture pixel to the view: pixel * s + offset. Both are
    // read after the turn, because the new shape of the picture changes them.
    const QPointF offset = crop->offsetDueToAspect();
    auto onScreen = [&](QPointF pixel) { return pixel * s + offset; };
    const QRectF before = handles->maskRect();
    dragFinger(handles, touchScreen, before.topLeft(), onScreen(kSentenceRect.topLeft()));
    // The mask is asked for again, since the first drag has moved its top left corner; the
    // rectangle in `before` no longer holds.
    dragFinger(handles, touchScreen, handles->maskRect().bottomRight(),
               onScreen(QPointF(kSentenceRect.right() + 1, kSentenceRect.bottom() + 1)));
    const QRectF framed = crop->maskRectToImageRect(handles->maskRect());
    // One screen point covers 1 / s picture pixels. With a scale of 0.25, for example, two points
    // are 8 pixels, and the tolerance becomes 9.
    const double tolerance = 2 / s + 1; // a point on the screen is several pixels
    EXPECT_NEAR(framed.left(), kSentenceRect.left(), tolerance);
    EXPECT_NEAR(framed.top(), kSentenceRect.top(), tolerance);
    EXPECT_NEAR(framed.right(), kSentenceRect.right() + 1, tolerance);
    EXPECT_NEAR(framed.bottom(), kSentenceRect.bottom() + 1, tolerance);

    // Done: recognition, then the correction screen with the sentence.
    QTest::mouseClick(crop->rightBarButtonItem(), Qt::LeftButton);
    CorrectionScreen* correction = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            correction = qobject_cast<CorrectionScreen*>(albumsStack()->topScreen());
            return correction != nullptr;
        },
        60000));
    // simplified() folds line breaks and runs of spaces into single spaces, so the test does not
    // depend on how the engine lays out the text.
    EXPECT_EQ(correction->textView()->text().simplified(), kSentence);
    ASSERT_NE(correction->image(), nullptr);
    const std::shared_ptr<Image> displayPicture = correction->image();
    const QSize display = displayPicture->size();
    EXPECT_EQ(display.width(), 1000) << "the framed region, reduced to 1000 on its longer side";
    // The framed region is about 1040 x 180, so at a width of 1000 the height comes to 1000 * 181
    // / 1041, roughly 174. The margin of 10 allows for corners that were dragged to whole screen
    // points.
    EXPECT_NEAR(display.height(),
                1000.0 * (kSentenceRect.height() + 1) / (kSentenceRect.width() + 1), 10);

    // Done: the translate tab translates it.
    QTest::qWait(400);
    QTest::mouseClick(correction->rightBarButtonItem(), Qt::LeftButton);
    correction = nullptr; // popped by the hand-over
    TranslateScreen* main = m_window->translateScreen();
    EXPECT_EQ(tabs()->selectedScreen(), m_window->manualNavigationController());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main->resultTextView()->toPlainText() == "The house is very big."; }, kWait));
    EXPECT_EQ(main->inputTextView()->text().simplified(), kSentence);
    // The query holds the sentence percent-encoded, with %20 for each space, so the recognized
    // text reached the service and not just the screen.
    EXPECT_TRUE(m_service.lastTarget().contains("q=La%20casa%20es%20muy%20grande."))
        << m_service.lastTarget().toStdString();

    // Saved: a photo job whose two files exist and hold the framed region's display picture.
    BarButtonItem* save = main->rightBarButtonItem();
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return !ActionSheet::visibleSheets().isEmpty(); }, kWait));
    ActionSheet* sheet = ActionSheet::visibleSheets().value(0);
    ASSERT_EQ(sheet->buttonTitleAtIndex(0), "Save to Archive");
    QTest::mouseClick(sheet->buttonAtIndex(0), Qt::LeftButton);
    // Waits for the archive to finish writing; the files are looked for after this.
    ASSERT_TRUE(instance<Session>().archive().waitUntilSaved());
    const auto& jobs = instance<Session>().archive().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0]->uid().has_value());
    const QString picturePath = TranslateJob::imagePersistPathForUid(*jobs[0]->uid());
    const QString thumbnailPath = TranslateJob::thumbnailPersistPathForUid(*jobs[0]->uid());
    // Shows that the archive writes below the folder from TRALUCENT_DOCUMENTS and not into the
    // user's own documents.
    EXPECT_TRUE(picturePath.startsWith(m_documents.path()));
    ASSERT_TRUE(QFile::exists(picturePath));
    ASSERT_TRUE(QFile::exists(thumbnailPath));
    const QImage saved(picturePath);
    EXPECT_EQ(saved.size(), display) << "not the whole photo";
    EXPECT_TRUE(saved.allGray());
    // Comparing two QImages includes their format, and the loaded file may have another one than
    // the picture in memory. Both are converted first, so that the pixels decide.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              displayPicture->upright().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(jobs[0]->originalText().simplified(), kSentence);
    EXPECT_EQ(jobs[0]->translatedText(), "The house is very big.");
}

// The application's own pickers, on their own.
class PickerRecorder : public QObject {
public:
    // The connections name this recorder as their receiver and end with it. The tests declare the
    // recorder after the picker, so it goes first and hears nothing of the picker's destruction.
    void listenTo(ImagePickerController& picker) {
        connect(&picker, &ImagePickerController::imagePicked, this, [this] { ++images; });
        connect(&picker, &ImagePickerController::filePicked, this,
                [this](const QString& path) { files.append(path); });
        connect(&picker, &ImagePickerController::cancelled, this, [this] { ++cancels; });
    }
    QStringList files;
    int images = 0;
    int cancels = 0;
};

TEST(PhotoLibraryPickerTest, TheFileDialogIsOursModalTitledAndFilteredAndATypedPathPicks) {
    QWidget window;
    window.resize(320, 460);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir folder;
    const QString path = folder.filePath("menu.png");
    QImage page(50, 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    ASSERT_TRUE(page.save(path));

    PhotoLibraryPicker picker;
    PickerRecorder heard;
    heard.listenTo(picker);
    picker.presentIn(&window);
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->windowTitle(), "Choose Photo");
    // Also needed by the test itself: a native dialog would have no Qt line edit inside to type
    // into.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_NE(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Accepts the home folder on a machine without a pictures folder, following the same rule the
    // dialog is expected to use.
    EXPECT_EQ(dialog->directory().absolutePath(),
              QDir(QDir(pictures).exists() ? pictures : QDir::homePath()).absolutePath());
    const QString filter = dialog->nameFilters().join(' ');
    for (const char* pattern : {"*.jpg", "*.JPG", "*.jpeg", "*.png", "*.PNG"})
        EXPECT_TRUE(filter.contains(pattern)) << pattern;
    EXPECT_FALSE(filter.contains("*.txt"));

    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Types an absolute path, so it does not matter which folder the dialog is showing.
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.files.isEmpty(); }, kWait));
    EXPECT_EQ(heard.files, QStringList{path});
    EXPECT_EQ(heard.cancels, 0);
    picker.dismiss();
    EXPECT_EQ(picker.dialog(), nullptr);

    // Escape cancels.
    picker.presentIn(&window);
    // The same picker is presented a second time after dismiss() and has to come up with a new
    // dialog. cancels was 0 until now, so the 1 below comes from this Escape.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.dialog()));
    QTest::keyClick(picker.dialog(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.cancels == 1; }, kWait));
}

TEST(CameraPickerTest, TheCameraScreenCoversTheWindowAndCancelsFromTheKeyboard) {
    QWidget window;
    window.resize(320, 460);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    CameraPicker picker;
    PickerRecorder heard;
    heard.listenTo(picker);
    picker.presentIn(&window);
    CameraPickerView* view = picker.view();
    ASSERT_NE(view, nullptr);
    // The view's geometry is in the window's coordinates, so being equal to rect() means that it
    // covers the window from corner to corner.
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_EQ(view->shutterButton()->accessibleName(), "Shutter");
    EXPECT_EQ(view->cancelButton()->accessibleName(), "Cancel");
    // Whether there is a camera depends on the machine running the test, so these two checks are
    // made only where there is none. The Escape checks below hold in both cases.
    if (!CameraPicker::hasCamera()) {
        EXPECT_FALSE(view->shutterButton()->isEnabled());
        EXPECT_EQ(view->viewfinder()->note(), "This computer has no camera.");
    }
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(heard.cancels, 1);
    QTest::keyClick(view, Qt::Key_Escape);
    // The picker is still up here, as dismiss() comes later, so the second Escape does reach a
    // view that has already answered.
    EXPECT_EQ(heard.cancels, 1) << "one answer";
    picker.dismiss();
    EXPECT_EQ(picker.view(), nullptr);
}

} // namespace

namespace {

// The names of the controls Tab visits from the focused one, until it comes back to it.
QStringList tabChain(QWidget* window) {
    QStringList names;
    QWidget* start = QApplication::focusWidget();
    // At most 30 steps, so the loop ends even if Tab never leads back to the start.
    for (int step = 0; step < 30; ++step) {
        QWidget* focused = QApplication::focusWidget();
        // Each name is taken before Tab is pressed, so the starting control comes first and is not
        // repeated at the end. A control without an accessible name is listed by its object name.
        names << (focused ? (focused->accessibleName().isEmpty() ? focused->objectName()
                                                                 : focused->accessibleName())
                          : QStringLiteral("(none)"));
        QTest::keyClick(focused ? focused : window, Qt::Key_Tab);
        // Also ends the loop when Tab does not move the focus at all, which leaves a list with a
        // single name. The same happens if nothing had the focus and nothing gets it.
        if (QApplication::focusWidget() == start)
            break;
    }
    return names;
}

} // namespace

// Whether `names` holds `expected` in this order, with anything between.
bool inOrder(const QStringList& names, const QStringList& expected) {
    qsizetype from = 0;
    for (const QString& name : expected) {
        // Searches on from where the previous name was found, which is what enforces the order. In
        // A, B, C the names A, C are found at 0 and 2; for C, A the search for A starts at 2 and
        // fails. An empty list of expected names passes.
        from = names.indexOf(name, from);
        if (from < 0)
            return false;
    }
    return true;
}

TEST_F(CaptureScreenTest, TheCropScreenTakesTheKeysAndTabReachesEveryControlInOrder) {
    // The file dialog's way: the frame has the keys at once.
    ScriptedPicker* picker = tapAndWaitForPicker(2);
    ASSERT_NE(picker, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath("page.png");
    ASSERT_TRUE(samplePhoto()->upright().save(path));
    emit picker->filePicked(path);
    CropScreen* crop = waitForCropScreen(albumsStack());
    ASSERT_NE(crop, nullptr);
    // Nothing is clicked first: the frame has to take the focus by itself after the screen has
    // been pushed. The chain below starts there, so "Text selection" is its first name.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == crop->handleView(); }, kWait));
    const QStringList cropChain = tabChain(m_window.get());
    EXPECT_TRUE(
        inOrder(cropChain, {"Text selection", "Rotate Left", "Rotate Right", "Done", "Albums"}))
        << cropChain.join(", ").toStdString();

    albums()->showRecognizedText(QString("Hola mundo"), samplePhoto());
    auto* correction = qobject_cast<CorrectionScreen*>(albumsStack()->topScreen());
    ASSERT_NE(correction, nullptr);
    // Sets the start of the second chain. Tab has to leave this text view and not insert a tab
    // character; otherwise the focus would stay, the chain would end after one name and "Done"
    // would be missing.
    correction->textView()->setFocus(Qt::TabFocusReason);
    const QStringList correctionChain = tabChain(m_window.get());
    EXPECT_TRUE(inOrder(correctionChain, {"Recognized text", "Done", "Albums"}))
        << correctionChain.join(", ").toStdString();
}
