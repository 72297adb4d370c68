#include "ui/capture/CorrectionScreen.h"

#include "image/Image.h"
#include "ui/capture/CorrectionBackgroundView.h"
#include "ui/capture/CorrectionMessageView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageView.h"
#include "ui_CorrectionView.h"

#include <QShortcut>

namespace {} // namespace

CorrectionScreen::CorrectionScreen(std::shared_ptr<Image> image, const QString& text,
                                   QWidget* parent)
    : Screen(parent), m_recognizedText(text), m_image(std::move(image)) {
    m_messageTimer.setSingleShot(true);
    m_messageTimer.setTimerType(Qt::PreciseTimer);
    m_messageTimer.setInterval(messageMilliseconds);
    connect(&m_messageTimer, &QTimer::timeout, this, &CorrectionScreen::dismissMessage);
    m_keyboardNotice.setSingleShot(true);
    m_keyboardNotice.setTimerType(Qt::PreciseTimer);
    m_keyboardNotice.setInterval(0);
    connect(&m_keyboardNotice, &QTimer::timeout, this, &CorrectionScreen::keyboardWillShow);
    m_view = new CorrectionBackgroundView(this);
    Ui::CorrectionView layout;
    layout.setupUi(m_view);
    m_pinnedView = layout.pinnedView;
    m_textView = layout.textView;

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
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_view)
            m_view->setGeometry(value.toRect());
    });
    viewDidLoad();
}

CorrectionScreen::~CorrectionScreen() = default;

void CorrectionScreen::viewDidLoad() {
    m_pinnedView->setImage(m_image);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_textView->setFont(bold);
    m_textView->setText(m_recognizedText);
    connect(m_textView, &TextView::editingStarted, this, &CorrectionScreen::textEditingStarted);
    // Drawn over everything, but taking no touches.
    m_messageView = new CorrectionMessageView(m_view);
    m_messageView->setGeometry(m_view->rect());
    m_messageView->raise();
    m_messageView->show();
}

QRect CorrectionScreen::viewFrame(bool up) const {
    return up ? QRect(0, -slideDistance, width(), height() + slideDistance) : rect();
}

void CorrectionScreen::resizeEvent(QResizeEvent*) {
    m_slide.stop();
    m_view->setGeometry(viewFrame(m_viewUp));
    if (m_messageView)
        m_messageView->setGeometry(m_view->rect());
}

void CorrectionScreen::viewWillAppear(bool) {
    m_observingKeyboard = true;
    m_messageTimer.start();
}

void CorrectionScreen::viewWillDisappear(bool) {
    m_messageTimer.stop();
    m_observingKeyboard = false;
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

void CorrectionScreen::dismissMessageAnimated(bool) {
    if (!m_messageView || m_messageView->isHidden())
        return;
    m_messageView->hide();
    m_messageView->deleteLater();
    m_messageView = nullptr;
}

void CorrectionScreen::keyboardWillShow() {
    if (!m_observingKeyboard || !m_textView)
        return;
    const bool editing = m_textView->isFirstResponder();
    if (editing && !m_viewUp)
        moveViewUp(true);
    else if (!editing && m_viewUp)
        moveViewUp(false);
}

void CorrectionScreen::moveViewUp(bool up) {
    dismissMessageAnimated(false);
    m_viewUp = up;
    m_slide.stop();
    m_slide.setStartValue(m_view->geometry());
    m_slide.setEndValue(viewFrame(up));
    m_slide.start();
}

void CorrectionScreen::doneButtonPressed() {
    m_recognizedText = m_textView ? m_textView->text() : m_recognizedText;
    // The hand-over pops this screen; it is deleted only on a later turn of the loop.
    emit textConfirmed(m_recognizedText, m_image);
}
