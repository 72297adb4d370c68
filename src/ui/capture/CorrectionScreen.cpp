/*
 * Shows the photo above its recognized text for editing and hands both on through textConfirmed.
 * When editing starts, a zero-length timer leads to keyboardWillShow, which slides the whole board
 * up to make room. The hint over the picture goes when its timer runs out or the board first
 * moves, whichever comes sooner. m_viewUp holds the position the board is in or heading for, and
 * both resizing and sliding take their geometry from it through viewFrame. Showing and hiding the
 * screen switch the timers and the keyboard notices on and off.
 */
#include "ui/capture/CorrectionScreen.h"

#include "image/Image.h"
#include "ui/capture/CorrectionBackgroundView.h"
#include "ui/capture/CorrectionMessageView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageView.h"
#include "ui_CorrectionView.h"

#include <QHideEvent>
#include <QShortcut>
#include <QShowEvent>

CorrectionScreen::CorrectionScreen(std::shared_ptr<Image> image, const QString& text,
                                   QWidget* parent)
    : Screen(parent), m_ui(std::make_unique<Ui::CorrectionView>()), m_recognizedText(text),
      m_image(std::move(image)) {
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setTimerType(Qt::PreciseTimer);
    m_messageTimer.setInterval(messageMilliseconds);
    connect(&m_messageTimer, &QTimer::timeout, this, &CorrectionScreen::dismissMessage);
    m_keyboardNotice.setSingleShot(true);
    m_keyboardNotice.setTimerType(Qt::PreciseTimer);
    // Zero means the next turn of the event loop, when the focus change that started it is
    // complete.
    m_keyboardNotice.setInterval(0);
    connect(&m_keyboardNotice, &QTimer::timeout, this, &CorrectionScreen::keyboardWillShow);
    m_view = new CorrectionBackgroundView(this);
    m_ui->setupUi(m_view);

    setTitle(QStringLiteral("Text recognition"));
    auto* done =
        new BarButtonItem(Pictures::pixmap(QStringLiteral("check")), BarButtonItem::Style::Done);
    done->setAccessibleName(QStringLiteral("Done"));
    done->setToolTip(QStringLiteral("Done (Ctrl+Return)"));
    connect(done, &BarButtonItem::clicked, this, [this] { doneButtonPressed(); });
    setRightBarButtonItem(done);
    // Return belongs to the text; the keyboard finishes with Ctrl+Return.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { doneButtonPressed(); });

    m_slide.setDuration(slideMilliseconds);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_view->setGeometry(value.toRect()); });

    m_ui->pinnedView->setImage(m_image);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_ui->textView->setFont(bold);
    m_ui->textView->setText(m_recognizedText);
    connect(m_ui->textView, &TextView::editingStarted, this, &CorrectionScreen::textEditingStarted);
    // Drawn over everything, but taking no touches.
    m_messageView = new CorrectionMessageView(m_view);
    m_messageView->setGeometry(m_view->rect());
    m_messageView->raise();
    m_messageView->show();
}

CorrectionScreen::~CorrectionScreen() = default;

// The raised frame grows by the distance it moves, so its bottom edge stays put: with a height of
// 500 and a distance of 100 it runs from -100 to 500.
QRect CorrectionScreen::viewFrame(bool up) const {
    return up ? QRect(0, -slideDistance, width(), height() + slideDistance) : rect();
}

void CorrectionScreen::resizeEvent(QResizeEvent*) {
    // A slide still running would go on setting frames worked out for the old size.
    m_slide.stop();
    m_view->setGeometry(viewFrame(m_viewUp));
    if (m_messageView)
        m_messageView->setGeometry(m_view->rect());
}

PinnedImageView* CorrectionScreen::pinnedView() const {
    return m_ui->pinnedView;
}

TextView* CorrectionScreen::textView() const {
    return m_ui->textView;
}

void CorrectionScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (event->spontaneous())
        return;
    setTabOrder({m_ui->textView});
    m_observingKeyboard = true;
    m_messageTimer.start();
}

void CorrectionScreen::hideEvent(QHideEvent* event) {
    Screen::hideEvent(event);
    if (event->spontaneous())
        return;
    m_messageTimer.stop();
    m_observingKeyboard = false;
    // A notice still pending would otherwise arrive after the screen has gone.
    m_keyboardNotice.stop();
}

void CorrectionScreen::textEditingStarted() {
    // The keyboard's notice comes once the box has become the one being edited.
    if (m_observingKeyboard)
        m_keyboardNotice.start();
}

void CorrectionScreen::dismissMessage() {
    dismissMessageAnimated(false);
}

// Does nothing once the hint is gone, so the timer and moveViewUp may both call it. The argument
// has no effect.
void CorrectionScreen::dismissMessageAnimated(bool) {
    if (!m_messageView || m_messageView->isHidden())
        return;
    m_messageView->hide();
    m_messageView->deleteLater();
    m_messageView = nullptr;
}

// Acts only when the editing state and m_viewUp disagree, so repeated notices do not restart the
// slide.
void CorrectionScreen::keyboardWillShow() {
    if (!m_observingKeyboard)
        return;
    const bool editing = m_ui->textView->isFirstResponder();
    if (editing && !m_viewUp)
        moveViewUp(true);
    else if (!editing && m_viewUp)
        moveViewUp(false);
}

void CorrectionScreen::moveViewUp(bool up) {
    dismissMessageAnimated(false);
    m_viewUp = up;
    m_slide.stop();
    // Starts from where the board is now, so turning round in the middle of a slide causes no
    // jump.
    m_slide.setStartValue(m_view->geometry());
    m_slide.setEndValue(viewFrame(up));
    m_slide.start();
}

void CorrectionScreen::doneButtonPressed() {
    // Fetched before the signal, so that the edited text goes out and not the one first
    // recognized.
    m_recognizedText = m_ui->textView->text();
    // The hand-over pops this screen; it is deleted only on a later turn of the loop.
    emit textConfirmed(m_recognizedText, m_image);
}
