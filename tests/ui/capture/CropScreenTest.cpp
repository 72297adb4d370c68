// The crop screen on Qt's offscreen platform, on a real navigation stack in a window: touches,
// mouse and keys on its handle layer, turning the photo and recognizing the framed text with the
// real engine.

#include "ui/capture/CropScreen.h"
#include "RealPages.h"
#include "TestPages.h"
#include "TextPhotos.h"
#include "image/Image.h"
#include "model/Settings.h"
#include "ocr/Recognizer.h"
#include "session/Session.h"
#include "ui/capture/CropHandleView.h"
#include "ui/capture/CropMaskView.h"
#include "ui/kit/ActivityIndicatorView.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/NavigationController.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollArea>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWait = 60000; // every wait is bounded; recognition on a busy machine is slow

struct Recognized {
    std::optional<QString> text;
    std::shared_ptr<Image> image;
    bool onMainThread = false;
};

// What the crop screen said it read.
class Recorder : public QObject {
public:
    // Can be called for several screens, whose results then land in the same list. With `this` as
    // the context the connection ends when the recorder is destroyed.
    void listenTo(CropScreen* screen) {
        connect(screen, &CropScreen::recognized, this,
                [this](const std::optional<QString>& text, std::shared_ptr<Image> image) {
                    calls.push_back(
                        {text, std::move(image),
                         QThread::currentThread() == QCoreApplication::instance()->thread()});
                });
    }
    std::vector<Recognized> calls;
};

// 640 x 832: shown at half size in the 320 x 416 scroll view, so the initial selection
// (44, 186, 232, 120) is the photo's (88, 372, 464, 240), where the text is. A red mark sits in
// the top-left corner to tell the turns apart.
std::shared_ptr<Image> textPhoto() {
    QImage pixels(640, 832, QImage::Format_RGB32);
    pixels.fill(QColor(235, 232, 225));
    QPainter painter(&pixels);
    painter.fillRect(QRect(0, 0, 40, 40), Qt::red);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    // The text box ends at (540, 600), inside the framed area, which ends at (88 + 464, 372 + 240)
    // = (552, 612). Text kept within the box isn't cut by the default selection.
    painter.drawText(QRect(100, 380, 440, 220), Qt::AlignCenter, QStringLiteral("Hola\nmundo"));
    painter.end();
    return std::make_shared<Image>(pixels);
}

class CropScreenTest : public testing::Test {
protected:
    // A root screen goes under the crop screen so that the crop screen isn't the bottom of the
    // stack. The environment variable is set before the Session is made, so a session reading it
    // on construction already sees the temporary directory. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(m_documents.isValid());
        qputenv("TRALUCENT_DOCUMENTS", m_documents.path().toUtf8());
        // Navigation bar 44, scroll view 416, rotation bar 44.
        m_window.setFixedSize(320, 504);
        m_stack = new NavigationController(&m_window);
        m_stack->setGeometry(m_window.rect());
        m_stack->setRootScreen(new Screen());
        m_session = std::make_unique<Session>();
        // Framing::Default keeps the fixed initial selection. Without this argument the finder
        // proposes a frame, which would upset the numbers these tests expect.
        m_screen = new CropScreen(*m_session, textPhoto(), CropScreen::Framing::Default);
        m_recorder.listenTo(m_screen);
        m_stack->pushScreen(m_screen, false);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        m_window.activateWindow();
        // Keyboard focus and shortcuts need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        ASSERT_EQ(m_screen->scrollView()->size(), QSize(320, 416));
    }

    // Lets jobs still on the worker finish before the members of the fixture are destroyed.
    void TearDown() override { m_session->recognizer().waitForDone(); }

    // Null once the selection has been confirmed, so ask for it afresh instead of keeping the
    // pointer.
    CropHandleView* handles() const { return m_screen->handleView(); }
    QRectF selection() const { return m_screen->maskView()->maskRect(); }

    // The spy sees only signals sent after it was made. Call this right after starting a turn,
    // before the event loop runs again; a turn that had already finished would leave it waiting
    // for the whole timeout.
    bool waitForTurn() {
        QSignalSpy finished(m_screen, &CropScreen::rotationFinished);
        return finished.count() > 0 || finished.wait(kWait);
    }

    // Two fingers about (160, 60), 100 apart, turned through the angles (degrees), then the
    // first lifts and the second after it.
    void twist(const std::vector<double>& degrees) {
        const QPointF centre(160, 60);
        // `toPoint` rounds to whole pixels, so the angles are approximate: at 50 degrees the
        // fingers are at (128, 22) and (192, 98), which measures 49.9. Keep test angles a few
        // degrees away from the limit of 45.
        const auto finger = [&centre](double angle, int which) {
            const double radians = angle * M_PI / 180;
            const QPointF half(std::cos(radians) * 50, std::sin(radians) * 50);
            return (which == 0 ? centre - half : centre + half).toPoint();
        };
        // A touch sequence sends its event when the temporary is destroyed, at the end of the
        // statement. Chained calls are thus one event with both fingers, and splitting a statement
        // would make two events of it.
        QTest::touchEvent(handles(), m_touchDevice).press(0, finger(0, 0));
        // Qt's test sequences give a stationary finger no position: each one is moved in place.
        QTest::touchEvent(handles(), m_touchDevice).move(0, finger(0, 0)).press(1, finger(0, 1));
        for (double angle : degrees)
            QTest::touchEvent(handles(), m_touchDevice)
                .move(0, finger(angle, 0))
                .move(1, finger(angle, 1));
        const double last = degrees.back();
        QTest::touchEvent(handles(), m_touchDevice)
            .release(0, finger(last, 0))
            .move(1, finger(last, 1));
        QTest::touchEvent(handles(), m_touchDevice).release(1, finger(last, 1));
    }

    QTemporaryDir m_documents;
    // Members are destroyed in reverse order of declaration, so this has to stay above `m_window`.
    std::unique_ptr<Session> m_session; // outlives the window that shows it
    QWidget m_window;
    NavigationController* m_stack = nullptr;
    CropScreen* m_screen = nullptr;
    Recorder m_recorder;
    QPointingDevice* m_touchDevice = QTest::createTouchDevice();
};

TEST_F(CropScreenTest, ShowsThePhotoTheSelectionAndTheHelpMessage) {
    EXPECT_EQ(m_screen->title(), "Select");
    BarButtonItem* done = m_screen->rightBarButtonItem();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->accessibleName(), "Done");
    EXPECT_EQ(done->style(), BarButtonItem::Style::Done);
    EXPECT_EQ(selection(), QRectF(44, 186, 232, 120));
    EXPECT_TRUE(m_screen->maskView()->drawFrame());
    ASSERT_NE(handles(), nullptr);
    EXPECT_EQ(handles()->maskRect(), selection());
    // The handle layer covers the scroll view exactly, so points pressed on it in these tests can
    // be read in the coordinates of the selection.
    EXPECT_EQ(handles()->geometry(), m_screen->scrollView()->geometry());
    EXPECT_FALSE(handles()->messageHidden());
    EXPECT_FALSE(handles()->handleImage().isNull()) << "pinhead";
    // 320 / 640 and 416 / 832 are both 0.5, so the photo fills the scroll view without bars and
    // the offset is zero.
    EXPECT_FLOAT_EQ(m_screen->scaleFactor(), 0.5f);
    EXPECT_EQ(m_screen->offsetDueToAspect(), QPointF(0, 0));
    EXPECT_EQ(m_screen->maskRectToImageRect(selection()), QRectF(88, 372, 464, 240));
    for (const char* name : {"Rotate Left", "Rotate Right"}) {
        QToolButton* button = nullptr;
        for (QToolButton* candidate : m_screen->findChildren<QToolButton*>())
            if (candidate->accessibleName() == name)
                button = candidate;
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isVisible()) << name;
    }
    EXPECT_FALSE(handles()->accessibleName().isEmpty());
}

TEST_F(CropScreenTest, OneFingerOrTheMouseDragsACorner) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "touch");
        // The handle layer and the mask each hold the selection, so both are reset. Otherwise the
        // mouse pass would start from the frame that the touch pass left.
        handles()->setMaskRect(QRectF(44, 186, 232, 120));
        m_screen->maskView()->setMaskRect(QRectF(44, 186, 232, 120));
        if (mouse) {
            QTest::mousePress(handles(), Qt::LeftButton, {}, QPoint(44, 186));
            QTest::mouseMove(handles(), QPoint(52, 193));
            QTest::mouseMove(handles(), QPoint(60, 200));
            QTest::mouseRelease(handles(), Qt::LeftButton, {}, QPoint(60, 200));
        } else {
            QTest::touchEvent(handles(), m_touchDevice).press(0, QPoint(44, 186));
            QTest::touchEvent(handles(), m_touchDevice).move(0, QPoint(52, 193));
            QTest::touchEvent(handles(), m_touchDevice).move(0, QPoint(60, 200));
            QTest::touchEvent(handles(), m_touchDevice).release(0, QPoint(60, 200));
        }
        // The corner was taken exactly, so it follows to (60, 200) while the opposite one stays at
        // (276, 306): 276 - 60 = 216 and 306 - 200 = 106.
        EXPECT_EQ(selection(), QRectF(60, 200, 216, 106));
        EXPECT_EQ(handles()->maskRect(), selection());
        EXPECT_TRUE(handles()->messageHidden()) << "the first touch-down hides the message";
    }
}

// A frame smaller than its handles: whichever corner the finger takes, the frame keeps the
// minimum size and can be taken hold of again.
TEST_F(CropScreenTest, ATinyFrameKeepsItsMinimumSizeAndStaysDraggable) {
    const QRectF tiny(100, 100, 20, 20);
    handles()->setMaskRect(tiny);
    m_screen->maskView()->setMaskRect(tiny);
    // On the bottom-right corner, where the top-left square overlaps it and wins, dragged past it.
    QTest::mousePress(handles(), Qt::LeftButton, {}, QPoint(119, 119));
    QTest::mouseMove(handles(), QPoint(130, 130));
    QTest::mouseMove(handles(), QPoint(140, 140));
    QTest::mouseRelease(handles(), Qt::LeftButton, {}, QPoint(140, 140));
    // The top-left square spans 80 up to 120, so it takes the press at 119 with a delta of -19. A
    // finger at 140 puts the corner at 121, past the far edge at 120 by 1, and that 1 is stretched
    // to the minimum of 20: the frame runs from 120 to 140.
    EXPECT_EQ(selection(), QRectF(120, 120, 20, 20));
    EXPECT_EQ(handles()->maskRect(), selection());
    // Taken again by its bottom-right corner and pulled out to a larger frame.
    QTest::mousePress(handles(), Qt::LeftButton, {}, QPoint(140, 140));
    // (140, 140) lies on an excluded maximum edge of each of the other three squares, so this time
    // the bottom-right one takes it, with no delta. The frame then follows the finger to 200 - 120
    // = 80 by 180 - 120 = 60.
    QTest::mouseMove(handles(), QPoint(170, 160));
    QTest::mouseMove(handles(), QPoint(200, 180));
    QTest::mouseRelease(handles(), Qt::LeftButton, {}, QPoint(200, 180));
    EXPECT_EQ(selection(), QRectF(120, 120, 80, 60));
}

TEST_F(CropScreenTest, TouchesOutsideTheSelectionGoToTheScrollView) {
    std::vector<CropHandleTracker::Phase> forwarded;
    QObject::connect(handles(), &CropHandleView::touchesForwarded,
                     [&forwarded](CropHandleTracker::Phase phase) { forwarded.push_back(phase); });
    // (10, 20) is clear of the selection and of the corner squares, which begin at (24, 166), so
    // no handle takes the touch.
    QTest::touchEvent(handles(), m_touchDevice).press(0, QPoint(10, 20));
    QTest::touchEvent(handles(), m_touchDevice).move(0, QPoint(15, 30));
    QTest::touchEvent(handles(), m_touchDevice).release(0, QPoint(15, 30));
    using Phase = CropHandleTracker::Phase;
    EXPECT_EQ(forwarded, (std::vector<Phase>{Phase::Began, Phase::Moved, Phase::Ended}));
    EXPECT_EQ(selection(), QRectF(44, 186, 232, 120));
}

TEST_F(CropScreenTest, TwistsTurnThePhotoOnlyPastFortyFiveDegrees) {
    // Starting at 1 rather than 0 makes the first move differ from the landing position: at 1
    // degree the fingers round to y 59 and 61.
    twist({1, 15, 30});
    EXPECT_FALSE(m_screen->isBusy()) << "30 degrees turn nothing";
    EXPECT_EQ(m_screen->image()->size(), QSize(640, 832));

    twist({1, 20, 50});
    EXPECT_TRUE(m_screen->isBusy());
    ASSERT_NE(m_screen->progressView(), nullptr);
    EXPECT_TRUE(m_screen->progressView()->isVisible());
    EXPECT_EQ(m_screen->progressView()->findChild<QLabel*>("progressLabel")->text(),
              "Rotating image...");
    ASSERT_TRUE(waitForTurn());
    EXPECT_EQ(m_screen->image()->size(), QSize(832, 640));
    // Clockwise: the top-left mark is now at the top right.
    const QImage shown = m_screen->image()->upright();
    // The mark covered 0 to 40 both ways; a clockwise turn moves it to x 792 to 832 and y 0 to 40.
    // A counter-clockwise turn gives the same photo size but puts the mark at the bottom left, so
    // the pixel is what tells the direction.
    EXPECT_EQ(shown.pixelColor(820, 10), QColor(Qt::red));
    // On its side the photo is limited by its width: 320 / 832 = 0.385 is less than 416 / 640 =
    // 0.65.
    EXPECT_FLOAT_EQ(m_screen->scaleFactor(), 320.f / 832);
    EXPECT_FALSE(m_screen->progressView()->isVisible());
    EXPECT_EQ(selection(), QRectF(44, 186, 232, 120)) << "the selection stays on the screen";
}

TEST_F(CropScreenTest, ButtonsAndShortcutsTurnThePhotoWithoutTouch) {
    const auto button = [this](const char* name) {
        for (QToolButton* candidate : m_screen->findChildren<QToolButton*>())
            if (candidate->accessibleName() == name)
                return candidate;
        // The cast gives this return the same type as the one above; a bare nullptr would stop the
        // lambda's return type from being deduced.
        return static_cast<QToolButton*>(nullptr);
    };
    const struct {
        const char* what;
        std::function<void()> act;
        QPoint mark; // where the red mark is after the turn (the photo turns 832 x 640)
    } cases[] = {
        {"Rotate Right",
         [&] { QTest::mouseClick(button("Rotate Right"), Qt::LeftButton); },
         {820, 10}},
        {"Rotate Left",
         [&] { QTest::mouseClick(button("Rotate Left"), Qt::LeftButton); },
         {10, 630}},
        {"Ctrl+]",
         [&] { QTest::keyClick(handles(), Qt::Key_BracketRight, Qt::ControlModifier); },
         {820, 10}},
        {"Ctrl+[",
         [&] { QTest::keyClick(handles(), Qt::Key_BracketLeft, Qt::ControlModifier); },
         {10, 630}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handles()->setFocus();
        c.act();
        // Checked before waiting, so that an action that starts no turn fails here at once instead
        // of running into the timeout.
        ASSERT_TRUE(m_screen->isBusy());
        ASSERT_TRUE(waitForTurn());
        const QImage shown = m_screen->image()->upright();
        ASSERT_EQ(shown.size(), QSize(832, 640));
        EXPECT_EQ(shown.pixelColor(c.mark), QColor(Qt::red));
        // Back upright for the next case.
        m_screen->userDidRotateCanvas(c.mark.x() < 100);
        // The argument is true for clockwise. A mark at x 10 means that the case turned left, so
        // true undoes it, and x 820 gives false. A turn the wrong way would leave the photo upside
        // down at the same size, and the next case would miss the mark.
        ASSERT_TRUE(waitForTurn());
        ASSERT_EQ(m_screen->image()->size(), QSize(640, 832));
    }
}

TEST_F(CropScreenTest, ArrowKeysMoveTheSelectionAndShiftArrowsResizeIt) {
    handles()->setFocus();
    // An arrow moves the frame by 10 points. With Shift it moves the right or bottom edge and the
    // top-left corner stays, so Shift+Left takes the width from 232 to 222 and Shift+Down the
    // height from 120 to 130.
    QTest::keyClick(handles(), Qt::Key_Right);
    QTest::keyClick(handles(), Qt::Key_Down);
    EXPECT_EQ(selection(), QRectF(54, 196, 232, 120));
    QTest::keyClick(handles(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(handles(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selection(), QRectF(54, 196, 222, 130));
    EXPECT_EQ(handles()->maskRect(), selection());
    EXPECT_TRUE(handles()->messageHidden());
}

TEST_F(CropScreenTest, CtrlReturnConfirmsFromTheKeyboard) {
    handles()->setFocus();
    QTest::keyClick(handles(), Qt::Key_Return, Qt::ControlModifier);
    // Confirming removes the handle layer at once, while the recognition is still running, so a
    // late touch has no handles left to move.
    EXPECT_EQ(handles(), nullptr);
    EXPECT_TRUE(m_screen->isBusy());
    // The screen is still busy at this point, so the signal is yet to come and a spy made now
    // catches it.
    QSignalSpy finished(m_screen, &CropScreen::recognitionFinished);
    ASSERT_TRUE(finished.wait(kWait));
    EXPECT_EQ(m_recorder.calls.size(), 1u);
}

TEST_F(CropScreenTest, DoneRecognizesTheFramedTextOnAWorkerAndSaysWhatItRead) {
    QSignalSpy finished(m_screen, &CropScreen::recognitionFinished);
    QTest::mouseClick(m_screen->rightBarButtonItem(), Qt::LeftButton);
    EXPECT_EQ(handles(), nullptr) << "the selection is fixed";
    EXPECT_FALSE(m_screen->maskView()->drawFrame());
    ASSERT_NE(m_screen->progressView(), nullptr);
    EXPECT_EQ(m_screen->progressView()->parentWidget(), &m_window) << "above the bar too";
    // The test sets no language, so the label names the one a new session starts with.
    EXPECT_EQ(m_screen->progressView()->findChild<QLabel*>("progressLabel")->text(),
              "Recognizing Spanish...");
    auto* indicator = m_screen->progressView()->findChild<ActivityIndicatorView*>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isAnimating());
    ASSERT_TRUE(finished.wait(kWait));
    ASSERT_EQ(m_recorder.calls.size(), 1u);
    const Recognized& call = m_recorder.calls.front();
    EXPECT_TRUE(call.onMainThread);
    ASSERT_TRUE(call.text.has_value());
    // The real engine does the reading, so only the words are looked for and the line breaks
    // between them are left open.
    EXPECT_TRUE(call.text->contains("Hola")) << call.text->toStdString();
    EXPECT_TRUE(call.text->contains("mundo")) << call.text->toStdString();
    ASSERT_NE(call.image, nullptr);
    // The crop is in photo pixels, not the 232 x 120 of the screen: the selection's size divided
    // by the scale of 0.5.
    EXPECT_EQ(call.image->size(), QSize(464, 240));
    EXPECT_EQ(m_screen->image(), nullptr) << "the full photo is let go";
    EXPECT_EQ(m_screen->imageView()->image(), nullptr);
    // Gone altogether, whereas after a turn the progress view is still there and only hidden.
    EXPECT_EQ(m_screen->progressView(), nullptr);
    // A twist or a second confirmation after recognition has started does nothing.
    m_screen->userDidRotateCanvas(true);
    m_screen->doneButtonPressed();
    EXPECT_FALSE(m_screen->isBusy());
    // Runs the event loop for a while, so that a second result, had one been started, gets a
    // chance to arrive and be counted.
    QTest::qWait(200);
    EXPECT_EQ(m_recorder.calls.size(), 1u);
}

TEST_F(CropScreenTest, NothingReadableGivesAnAlertInsteadOfAnEmptyText) {
    // Paper with grain and a light gradient, nothing printed on it.
    QImage pixels(640, 832, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            // A fixed formula gives the same paper on each run. The gradient takes off up to 36
            // and the grain adds between -6 and 6, so grey stays within 183 to 231 and the three
            // channels stay within a byte. At (0, 0) it is 225 - 6 = 219.
            const int grey = 225 - (x + y) / 40 + int((x * 7919u + y * 104729u) % 13u) - 6;
            pixels.setPixel(x, y, qRgb(grey, grey - 3, grey - 8));
        }
    }
    auto* blank =
        new CropScreen(*m_session, std::make_shared<Image>(pixels), CropScreen::Framing::Default);
    m_recorder.listenTo(blank);
    m_stack->pushScreen(blank, false);
    QSignalSpy finished(blank, &CropScreen::recognitionFinished);
    blank->doneButtonPressed();
    ASSERT_TRUE(finished.wait(kWait));
    // When nothing is read the `recognized` signal isn't sent at all, not even with an empty text,
    // while `recognitionFinished` still comes.
    EXPECT_TRUE(m_recorder.calls.empty()) << "no correction screen, the translate screen keeps "
                                             "its text";
    const QList<AlertView*> alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front()->title(), "No text found");
    EXPECT_EQ(alerts.front()->message(), "No text found in the selected area.");
    EXPECT_EQ(m_stack->topScreen(), m_screen) << "back where the photo came from";
    // The list of visible alerts isn't tied to one screen, so an alert left open could be counted
    // by a later test.
    alerts.front()->clickButtonAtIndex(0);
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// A photo of a noisy gradient: nothing shaped like letters, so nothing is read into noise.
TEST_F(CropScreenTest, ANoisyGradientSaysNoTextFound) {
    // At 1600 x 1200 the photo is fitted by width at 0.2, so the default selection frames (220,
    // 490, 1160, 600) of it.
    const QImage pixels =
        RealPages::render({RealPages::Kind::NoisyGradient, QSize(1600, 1200), 0, 5}).image;
    auto* nothing =
        new CropScreen(*m_session, std::make_shared<Image>(pixels), CropScreen::Framing::Default);
    m_recorder.listenTo(nothing);
    m_stack->pushScreen(nothing, false);
    QSignalSpy finished(nothing, &CropScreen::recognitionFinished);
    nothing->doneButtonPressed();
    ASSERT_TRUE(finished.wait(kWait));
    EXPECT_TRUE(m_recorder.calls.empty());
    const QList<AlertView*> alerts = AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.front()->message(), "No text found in the selected area.");
    alerts.front()->clickButtonAtIndex(0);
}

// The crop screen that opens on the text the finder proposes.
class ProposedFrameTest : public CropScreenTest {
protected:
    // Four lines of text on a 1600 x 1200 photo, turned `turned` quarter turns clockwise.
    static TextPhotos::Photo photo(int turned) {
        // Drawing text needs a QGuiApplication. The function is static and sees to that itself
        // instead of relying on the fixture.
        TestPages::ensureGuiApplication();
        TextPhotos::Plan plan;
        plan.size = QSize(1600, 1200);
        plan.turned = turned;
        plan.lines = 4;
        // The same for each call, so that two photos of these tests differ in their plan only by
        // `turned`.
        plan.seed = 11;
        return TextPhotos::render(plan);
    }

    CropScreen* open(const QImage& pixels) {
        // Leaves out the framing argument, so the finder is asked for a frame. The caller gets the
        // screen before the answer has arrived, with the default selection still in place.
        auto* screen = new CropScreen(*m_session, std::make_shared<Image>(pixels));
        m_stack->pushScreen(screen, false);
        return screen;
    }

    // `rect` (photo pixels) where the screen shows it, in points of its scroll view.
    static QRectF shown(CropScreen* screen, const QRectF& rect) {
        // Uses the screen's present scale and bars, so call it again after a turn, and takes the
        // photo as unscrolled. On a 1600 x 1200 photo, with scale 0.2 and bars of 88, the pixel
        // (500, 400) is shown at (100, 168).
        CropGeometry::ScrollParameters parameters;
        parameters.scaleFactor = screen->scaleFactor();
        parameters.offsetDueToAspect = screen->offsetDueToAspect();
        return CropGeometry::imageRectToMaskRect(rect, QPointF(0, 0), parameters);
    }

    static bool waitForProposal(CropScreen* screen) {
        QSignalSpy finished(screen, &CropScreen::proposalFinished);
        return finished.wait(kWait);
    }

    QToolButton* button(CropScreen* screen, const char* name) {
        for (QToolButton* candidate : screen->findChildren<QToolButton*>())
            if (candidate->accessibleName() == name)
                return candidate;
        return nullptr;
    }
};

TEST_F(ProposedFrameTest, OpensWithTheSelectionOnTheText) {
    const TextPhotos::Photo upright = photo(0);
    CropScreen* screen = open(upright.image);
    ASSERT_TRUE(waitForProposal(screen));
    const QRectF selection = screen->maskView()->maskRect();
    EXPECT_EQ(screen->handleView()->maskRect(), selection);
    // Containing the text is enough, which leaves room for a margin around it. The comparison with
    // the initial selection below then shows that a proposal was applied.
    EXPECT_TRUE(selection.contains(shown(screen, upright.block)))
        << "selection " << selection.x() << "," << selection.y() << " " << selection.width() << "x"
        << selection.height();
    EXPECT_NE(selection, CropGeometry::initialSelection);
    EXPECT_EQ(screen->image()->size(), QSize(1600, 1200)) << "no turn";
    EXPECT_TRUE(screen->handleView()->messageHidden()) << "the hint would cover the frame";
}

TEST_F(ProposedFrameTest, ASidewaysPhotoArrivesUprightOnceAndThePersonMayTurnItBack) {
    // Text turned a quarter turn clockwise: turned back counter-clockwise, as Rotate Left does.
    const TextPhotos::Photo sideways = photo(1);
    CropScreen* screen = open(sideways.image);
    // Made before waiting, because the screen turns the photo itself before it reports the
    // proposal as finished.
    QSignalSpy turns(screen, &CropScreen::rotationFinished);
    ASSERT_TRUE(waitForProposal(screen));
    EXPECT_EQ(turns.count(), 1);
    EXPECT_EQ(screen->image()->orientation(), ImageOrientation::Left);
    ASSERT_EQ(screen->image()->size(), QSize(1200, 1600));
    // A rotation by -90 about the origin sends (x, y) to (y, -x), outside the picture. trueMatrix
    // adds the shift of 1600 that brings it back, so (0, 0) ends up at (0, 1600), the bottom left.
    const QTransform counterClockwise = QImage::trueMatrix(QTransform().rotate(-90), 1600, 1200);
    const QRectF block = counterClockwise.mapRect(QRectF(sideways.block));
    EXPECT_TRUE(screen->maskView()->maskRect().contains(shown(screen, block)));

    // The person turns it back: it stays so.
    QTest::mouseClick(button(screen, "Rotate Right"), Qt::LeftButton);
    QSignalSpy turned(screen, &CropScreen::rotationFinished);
    ASSERT_TRUE(turned.wait(kWait));
    // Lets a further proposal, if there is one, finish and be delivered. An unwanted second turn
    // would then show in the orientation or the busy state checked next.
    m_session->recognizer().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->image()->orientation(), ImageOrientation::Up);
    EXPECT_FALSE(screen->isBusy());
}

// Whatever the person does before the proposal arrives wins: a drag, a nudge or a turn.
TEST_F(ProposedFrameTest, ATouchedFrameOrATurnedPhotoIsKept) {
    const TextPhotos::Photo sideways = photo(1);
    const struct {
        const char* what;
        std::function<void(CropScreen*)> act;
        QRectF selection;
        ImageOrientation orientation;
    } cases[] = {
        {"drag",
         [](CropScreen* screen) {
             QTest::mousePress(screen->handleView(), Qt::LeftButton, {}, QPoint(44, 186));
             QTest::mouseMove(screen->handleView(), QPoint(60, 200));
             QTest::mouseRelease(screen->handleView(), Qt::LeftButton, {}, QPoint(60, 200));
         },
         QRectF(60, 200, 216, 106), ImageOrientation::Up},
        {"nudge",
         [](CropScreen* screen) {
             screen->handleView()->setFocus();
             QTest::keyClick(screen->handleView(), Qt::Key_Down);
         },
         QRectF(44, 196, 232, 120), ImageOrientation::Up},
        {"drag, then turn",
         [this](CropScreen* screen) {
             QTest::mousePress(screen->handleView(), Qt::LeftButton, {}, QPoint(44, 186));
             QTest::mouseMove(screen->handleView(), QPoint(60, 200));
             QTest::mouseRelease(screen->handleView(), Qt::LeftButton, {}, QPoint(60, 200));
             QTest::mouseClick(button(screen, "Rotate Right"), Qt::LeftButton);
         },
         QRectF(60, 200, 216, 106), ImageOrientation::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The worker is held until the person has acted.
        QSemaphore gate;
        // The finder's job has to wait behind this one, which blocks until the gate is released;
        // waiting for the recognizer before that would hang. The comma operator supplies the int
        // result, since `acquire` returns nothing.
        m_session->recognizer().run<int>(
            m_screen, [&gate] { return gate.acquire(), 0; }, [](int) {});
        CropScreen* screen = open(sideways.image);
        c.act(screen);
        gate.release();
        // The signal comes even when the proposal is dropped, so it marks the moment at which the
        // person's frame could have been overwritten.
        ASSERT_TRUE(waitForProposal(screen));
        if (screen->isBusy()) {
            QSignalSpy turned(screen, &CropScreen::rotationFinished);
            ASSERT_TRUE(turned.wait(kWait));
        }
        // The blocking job refers to `gate`, a local of this pass of the loop, so it has to be
        // done before the pass ends.
        m_session->recognizer().waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->maskView()->maskRect(), c.selection);
        EXPECT_EQ(screen->image()->orientation(), c.orientation);
        // Back to the fixture's screen, so that the cases don't pile up on the stack.
        m_stack->popScreenAnimated(false);
    }
}

// The person turns the photo before the finder has answered: their turn stands, and the frame is
// proposed again on the photo as they turned it.
TEST_F(ProposedFrameTest, AfterThePersonTurnsTheFrameIsProposedAgain) {
    const TextPhotos::Photo sideways = photo(1);
    QSemaphore gate;
    m_session->recognizer().run<int>(
        m_screen, [&gate] { return gate.acquire(), 0; }, [](int) {});
    CropScreen* screen = open(sideways.image);
    // Both spies are in place before the click and before the gate opens, so neither signal can be
    // missed.
    QSignalSpy proposals(screen, &CropScreen::proposalFinished);
    QSignalSpy turns(screen, &CropScreen::rotationFinished);
    QTest::mouseClick(button(screen, "Rotate Right"), Qt::LeftButton);
    gate.release();
    // The first proposal is let go; the second, made on the turned photo, is applied.
    for (int i = 0; i < 200 && (proposals.count() < 2 || turns.count() < 1); ++i)
        QTest::qWait(50);
    // The loop above gives up after 200 waits of 50 ms, about ten seconds, and these two checks
    // then tell which signal is missing.
    ASSERT_EQ(turns.count(), 1) << "only the person's turn";
    ASSERT_EQ(proposals.count(), 2);
    m_session->recognizer().waitForDone();
    QCoreApplication::processEvents();
    // The text came in a quarter turn off and is now upside down. The second proposal frames it as
    // it stands and leaves the person's turn alone.
    EXPECT_EQ(screen->image()->orientation(), ImageOrientation::Right);
    const QTransform clockwise = QImage::trueMatrix(QTransform().rotate(90), 1600, 1200);
    const QRectF block = clockwise.mapRect(QRectF(sideways.block));
    const QRectF selection = screen->maskView()->maskRect();
    EXPECT_TRUE(selection.contains(shown(screen, block)))
        << "selection " << selection.x() << "," << selection.y() << " " << selection.width() << "x"
        << selection.height();
}

TEST(CropMaskView, DimsOutsideTheSelectionAndOutlinesIt) {
    for (bool drawFrame : {true, false}) {
        SCOPED_TRACE(drawFrame ? "with the frame line" : "without it");
        // Drawn straight into a picture, without a window, so that single pixels can be read back.
        CropMaskView mask(QRectF(0, 0, 320, 416));
        mask.setMaskRect(QRectF(44, 186, 232, 120));
        mask.setDrawFrame(drawFrame);
        QImage canvas(320, 416, QImage::Format_RGB32);
        canvas.fill(QColor(200, 200, 200));
        QPainter painter(&canvas);
        mask.draw(painter, QRectF(canvas.rect()));
        painter.end();
        const struct {
            QPoint where;
            // Dimming halves a value: 200 becomes 100, and the white line's outer half goes from
            // 255 to 128. The line takes rows 184 and 185, just above the top edge at 186. The
            // undimmed area reaches one point past the selection with or without the line, which
            // is why row 185 is 255 or 200 and not 100.
            int grey;
        } cases[] = {
            {{160, 246}, 200},                   // inside the selection
            {{10, 10}, 100},                     // above and to the left
            {{300, 246}, 100},                   // right of it
            {{160, 400}, 100},                   // below
            {{160, 185}, drawFrame ? 255 : 200}, // the line's inner half, 1 point out
            {{160, 184}, drawFrame ? 128 : 100}, // its outer half, dimmed with the rest
        };
        // The colours checked are grey, so one channel is enough; the 2 levels of tolerance leave
        // room for rounding in the blending.
        for (const auto& c : cases)
            EXPECT_NEAR(canvas.pixelColor(c.where).red(), c.grey, 2)
                << c.where.x() << ", " << c.where.y();
    }
}

} // namespace
