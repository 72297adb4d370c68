// The correction screen on Qt's offscreen platform, on a real navigation stack in a window.

#include "ui/capture/CorrectionScreen.h"
#include "image/Image.h"
#include "ui/capture/CorrectionMessageView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kWait = 5000; // every wait is bounded

struct Completion {
    int calls = 0;
    QString text;
    // Shared and not copied, so a test can compare pointers and prove that the very same picture
    // was passed on.
    std::shared_ptr<Image> image;
};

// What correction screens handed on.
class Recorder : public QObject {
public:
    // One recorder can listen to several screens; their completions land in a single list in the
    // order they were confirmed.
    void listenTo(CorrectionScreen* screen) {
        connect(screen, &CorrectionScreen::textConfirmed, this,
                [this](const QString& text, std::shared_ptr<Image> image) {
                    completions.push_back({1, text, std::move(image)});
                });
    }
    std::vector<Completion> completions;
};

std::shared_ptr<Image> samplePicture() {
    QImage pixels(240, 80, QImage::Format_RGB32);
    pixels.fill(QColor(200, 200, 200));
    return std::make_shared<Image>(pixels);
}

class CorrectionScreenTest : public testing::Test {
protected:
    void SetUp() override {
        // The fixed size makes exact geometry checks possible, such as the picture's 320 by 167
        // area.
        m_window.setFixedSize(320, 411);
        m_stack = new NavigationController(&m_window);
        m_stack->setGeometry(m_window.rect());
        // The stack needs a screen at its bottom, so that a tested screen is pushed onto something
        // and can be popped again.
        m_stack->setRootScreen(new Screen());
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Clicks and keys only move the focus as they would for a person when the window is
        // active, so activation is requested before any test sends input.
        m_window.activateWindow();
        QTest::qWaitForWindowActive(&m_window);
    }

    // Listens before pushing, so no confirmation can be missed, and pushes without animation, so
    // that tests see the final geometry straight away.
    CorrectionScreen* push(const QString& text) {
        auto* screen = new CorrectionScreen(m_picture, text);
        m_recorder.listenTo(screen);
        m_stack->pushScreen(screen, false);
        return screen;
    }

    QWidget m_window;
    NavigationController* m_stack = nullptr;
    std::shared_ptr<Image> m_picture = samplePicture();
    Recorder m_recorder;
};

TEST_F(CorrectionScreenTest, ShowsThePinnedPictureTheTextAndTheMessage) {
    CorrectionScreen* screen = push("Hola mundo");
    EXPECT_EQ(m_stack->navigationBar()->title(), "Text recognition");
    ASSERT_NE(screen->rightBarButtonItem(), nullptr);
    EXPECT_EQ(screen->rightBarButtonItem()->accessibleName(), "Done");
    EXPECT_EQ(screen->rightBarButtonItem()->style(), BarButtonItem::Style::Done);
    EXPECT_FALSE(screen->rightBarButtonItem()->image().isNull()) << "the check picture";
    EXPECT_EQ(screen->textView()->accessibleName(), "Recognized text");
    EXPECT_EQ(screen->textView()->text(), "Hola mundo");
    EXPECT_TRUE(screen->textView()->font().bold());
    EXPECT_EQ(screen->textView()->font().pixelSize(), 16);
    EXPECT_EQ(screen->pinnedView()->image(), m_picture);
    EXPECT_EQ(screen->pinnedView()->geometry(), QRect(0, 0, 320, 167));
    EXPECT_GE(screen->textView()->geometry().top(), 167) << "the text lies below the picture";
    ASSERT_NE(screen->messageView(), nullptr);
    EXPECT_TRUE(screen->messageView()->isVisible());
    // The message covers the whole view, so it has to let mouse events pass; otherwise a click
    // meant for the text box below would never reach it.
    EXPECT_TRUE(screen->messageView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(screen->messageView()->geometry(), screen->view()->rect());
}

TEST_F(CorrectionScreenTest, ALongTextOpensAtItsBeginning) {
    QStringList lines;
    for (int line = 1; line <= 40; ++line)
        lines << QStringLiteral("Línea %1 reconocida").arg(line);
    CorrectionScreen* screen = push(lines.join('\n'));
    QCoreApplication::processEvents();
    // Proves that forty lines really overflow the box. Without this, a scroll position of zero
    // would hold for any short text and say nothing.
    EXPECT_GT(screen->textView()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(screen->textView()->verticalScrollBar()->value(), 0);
}

TEST_F(CorrectionScreenTest, DonePassesTheTextAsLeftWithTheUnchangedPicture) {
    struct Case {
        const char* name;
        QString recognized;
        QString typed; // replaces the whole text when not null
        QString expected;
    };
    const Case cases[] = {
        {"edited", "Hola mundu", "Hola mundo", "Hola mundo"},
        {"untouched", "Buenos días", QString(), "Buenos días"},
        {"emptied", "x", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, so the list is emptied to make the count of one
        // refer to this case alone.
        m_recorder.completions.clear();
        CorrectionScreen* screen = push(c.recognized);
        if (!c.typed.isNull()) {
            // Replaces the text the way a person would, with a click, a full selection, Delete and
            // typed keys, so the editing path of the screen is exercised and not just a setter.
            QTest::mouseClick(screen->textView()->viewport(), Qt::LeftButton);
            screen->textView()->selectAll();
            QTest::keyClick(screen->textView(), Qt::Key_Delete);
            QTest::keyClicks(screen->textView(), c.typed);
        }
        QTest::mouseClick(screen->rightBarButtonItem(), Qt::LeftButton);
        ASSERT_EQ(m_recorder.completions.size(), 1u);
        EXPECT_EQ(m_recorder.completions[0].text, c.expected);
        EXPECT_EQ(m_recorder.completions[0].image, m_picture) << "the same picture";
        EXPECT_EQ(screen->recognizedText(), c.expected);
        // Takes the screen off the stack, so that the next case starts from the root again and not
        // on top of this one.
        m_stack->popToRootScreenAnimated(false);
    }
}

TEST_F(CorrectionScreenTest, CtrlReturnIsDoneFromTheKeyboard) {
    CorrectionScreen* screen = push("Hola");
    // Gives the box the focus without a click, so the whole path works with the keyboard alone.
    screen->textView()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->textView(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_recorder.completions.size(), 1u);
    EXPECT_EQ(m_recorder.completions[0].text, "Hola") << "Ctrl+Return adds no line";
}

TEST_F(CorrectionScreenTest, EditingSlidesTheScreenUpAndRemovesTheMessageAtOnce) {
    CorrectionScreen* screen = push("Hola");
    const QRect down = screen->view()->geometry();
    // While down, the view fills the screen exactly, which makes this rectangle the reference for
    // the slide.
    ASSERT_EQ(down, screen->rect());
    QTest::mouseClick(screen->textView()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->isViewUp(); }, kWait));
    // Checked as soon as the view counts as up, before the final geometry is awaited, so the
    // message must go at the start of the slide and not at its end.
    EXPECT_EQ(screen->messageView(), nullptr) << "gone as the slide starts";
    // The view moves up by the picture's 167 pixels and grows by the same amount. The two cancel
    // out at the bottom edge, so the text box gains the room that the picture gave up.
    const QRect up(0, -167, down.width(), down.height() + 167);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->view()->geometry() == up; }, kWait));
    // The text box is now at the top of the screen, below it the bottom edge stays.
    EXPECT_EQ(screen->view()->geometry().bottom(), down.bottom());
    EXPECT_LE(screen->textView()->mapTo(screen, QPoint(0, 0)).y(), 10);

    // Another notice while up, or leaving the box and coming back, changes nothing.
    screen->keyboardWillShow();
    screen->textView()->clearFocus();
    QTest::mouseClick(screen->textView()->viewport(), Qt::LeftButton);
    // Gives a wrongly started second slide time to move the view before the geometry is compared.
    QTest::qWait(400);
    EXPECT_EQ(screen->view()->geometry(), up);
}

TEST_F(CorrectionScreenTest, TheMessageGoesAfterEightSecondsAndNeverComesBack) {
    QElapsedTimer clock;
    // Started before either screen exists, so the measured time cannot be shorter than the
    // message's own timer.
    clock.start();
    CorrectionScreen* left = push("Adiós");
    // Leaving a screen cancels its message's timer: pushed over, it keeps the message.
    CorrectionScreen* screen = push("Hola");
    ASSERT_NE(screen->messageView(), nullptr);
    // Needs a longer bound than kWait, whose five seconds would run out before the message is due
    // to go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->messageView() == nullptr; }, 10000));
    EXPECT_GE(clock.elapsed(), 7900);
    EXPECT_NE(left->messageView(), nullptr) << "cancelled, not dismissed";
    // Shown again, it has no message to bring back.
    screen->hide();
    screen->show();
    // Dismissing when no message is left must do nothing, so this call comes after the message has
    // already gone.
    screen->dismissMessage();
    EXPECT_EQ(screen->messageView(), nullptr);
}

} // namespace
