#include "ui/capture/CropScreen.h"

#include "session/Session.h"

#include "image/Image.h"
#include "image/ImageUtils.h"
#include "model/Settings.h"
#include "ocr/Recognizer.h"
#include "ocr/TextCleanup.h"
#include "platform/Log.h"
#include "ui/capture/CropHandleView.h"
#include "ui/capture/CropMaskView.h"
#include "ui/kit/ActivityIndicatorView.h"
#include "ui/kit/AlertView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/ImageView.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui_CropView.h"
#include "ui_ProgressView.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Long work starts this long after its overlay shows, so that the overlay is drawn first.
constexpr int workDelayMs = 100;
constexpr int messageMs = 8000;
// The handles glide to the proposed frame.
constexpr int selectionAnimationMs = 200;

} // namespace

CropScreen::CropScreen(Session& session, std::shared_ptr<Image> image, Framing framing,
                       QWidget* parent)
    : Screen(parent), m_session(session), m_ui(std::make_unique<Ui::CropView>()),
      m_image(std::move(image)) {
    setTitle(tr("Select"));
    // The session's recognizer serves both photo tabs: each screen takes its own requests' ends.
    connect(&m_session.recognizer(), &Recognizer::recognized, this,
            [this](int request, const std::optional<QString>& text, std::shared_ptr<Image> cutOut) {
                if (request == m_request)
                    finishRecognition(text, std::move(cutOut));
            });
    connect(&m_session.recognizer(), &Recognizer::rotated, this,
            [this](int request, std::shared_ptr<Image> turned) {
                if (request == m_request)
                    finishRotation(std::move(turned));
            });
    auto* done =
        new BarButtonItem(Pictures::pixmap(QStringLiteral("check")), BarButtonItem::Style::Done);
    done->setObjectName("doneButton");
    done->setAccessibleName(tr("Done"));
    done->setToolTip(tr("Recognize the selected text"));
    connect(done, &QAbstractButton::clicked, this, [this] { doneButtonPressed(); });
    setRightBarButtonItem(done);
    setUpLayout();
    if (framing == Framing::Proposed)
        requestProposal();
}

CropScreen::~CropScreen() {
    // The overlay lives in the window, not in this screen.
    delete m_progressView.data();
}

QScrollArea* CropScreen::scrollView() const {
    return m_ui->scrollView;
}

CropHandleView* CropScreen::handleView() const {
    return m_handleView;
}

void CropScreen::setUpLayout() {
    auto* view = new QWidget(this);
    m_ui->setupUi(view);
    view->setAttribute(Qt::WA_StyledBackground);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(view);
    m_imageView = new ImageView;
    m_imageView->setImage(m_image);
    m_ui->scrollView->setWidget(m_imageView);
    m_ui->scrollView->installEventFilter(this);

    const QRectF frame = m_ui->scrollView->geometry();
    m_maskView = new CropMaskView(frame, view);
    m_maskView->setMaskRect(CropGeometry::initialSelection);
    m_handleView = new CropHandleView(frame, view);
    connect(m_handleView, &CropHandleView::rotationRequested, this, &CropScreen::personRotates);
    connect(m_handleView, &CropHandleView::selectionTouched, this, [this] {
        m_personTookOver = true;
        m_personFramed = true;
        if (m_selectionAnimation) {
            m_selectionAnimation->stop();
            endProposal();
        }
    });
    m_handleView->setMaskRect(CropGeometry::initialSelection);
    m_handleView->setScrollView(m_ui->scrollView);
    m_handleView->setMaskView(m_maskView);
    m_maskView->raise();
    m_handleView->raise();
    setFocusProxy(m_handleView);
    QTimer::singleShot(messageMs, Qt::PreciseTimer, m_handleView, &CropHandleView::dismissMessage);

    // Turning without two fingers: visible buttons and shortcuts, the same request as a twist.
    connect(m_ui->rotateLeftButton, &QToolButton::clicked, this, [this] { personRotates(false); });
    connect(m_ui->rotateRightButton, &QToolButton::clicked, this, [this] { personRotates(true); });
    // The keyboard's confirm, as on the correction screen.
    auto* confirm = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    confirm->setContext(Qt::WidgetWithChildrenShortcut);
    connect(confirm, &QShortcut::activated, this, [this] { doneButtonPressed(); });
    const std::pair<QKeySequence, bool> shortcuts[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), false},
        {QKeySequence(Qt::CTRL | Qt::Key_BracketRight), true},
    };
    for (const auto& [keys, clockwise] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, clockwise] { personRotates(clockwise); });
    }
    setupScrollParameters();
}

void CropScreen::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    if (event->spontaneous())
        return;
    setTabOrder({m_handleView, m_ui->rotateLeftButton, m_ui->rotateRightButton});
    // Whichever way the photo came (a file dialog, a drop, the clipboard), the keys go to the
    // frame.
    if (m_handleView && !m_busy)
        m_handleView->setFocus(Qt::OtherFocusReason);
}

bool CropScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->scrollView &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        layoutLayers();
    return Screen::eventFilter(watched, event);
}

void CropScreen::layoutLayers() {
    const QRect frame = m_ui->scrollView->geometry();
    m_maskView->setGeometry(frame);
    if (m_handleView)
        m_handleView->setGeometry(frame);
    setupScrollParameters();
}

void CropScreen::setupScrollParameters() {
    if (!m_image)
        return;
    m_scrollParameters =
        CropGeometry::scrollParameters(QSizeF(m_ui->scrollView->size()), QSizeF(m_image->size()));
}

QRectF CropScreen::maskRectToImageRect(const QRectF& maskRect) const {
    const QPointF contentOffset(m_ui->scrollView->horizontalScrollBar()->value(),
                                m_ui->scrollView->verticalScrollBar()->value());
    return CropGeometry::maskRectToImageRect(maskRect, contentOffset, m_scrollParameters);
}

void CropScreen::showProgressView(const QString& message) {
    if (!m_progressView) {
        auto* overlay = new QWidget;
        m_progressUi = std::make_unique<Ui::ProgressView>();
        m_progressUi->setupUi(overlay);
        overlay->setAttribute(Qt::WA_StyledBackground);
        // Keys go to the overlay while it shows, not to the screen underneath.
        overlay->setFocusPolicy(Qt::StrongFocus);
        auto* indicator =
            new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, overlay);
        auto* indicatorLayout = new QVBoxLayout(m_progressUi->indicatorHolder);
        indicatorLayout->setContentsMargins(0, 0, 0, 0);
        indicatorLayout->addWidget(indicator, 0, Qt::AlignCenter);
        m_progressView = overlay;
    }
    m_progressUi->progressLabel->setText(message);
    m_progressView->setAccessibleName(message);
    QWidget* window = this->window();
    if (window != this) {
        m_progressView->setParent(window);
        m_progressView->setGeometry(window->rect());
    } else {
        m_progressView->setParent(this);
        m_progressView->setGeometry(rect());
    }
    m_progressView->raise();
    m_progressView->show();
    m_progressView->setFocus();
    if (auto* indicator = m_progressView->findChild<ActivityIndicatorView*>())
        indicator->startAnimating();
}

void CropScreen::removeProgressView() {
    if (!m_progressView)
        return;
    if (auto* indicator = m_progressView->findChild<ActivityIndicatorView*>())
        indicator->stopAnimating();
    m_progressView->hide();
    if (m_handleView)
        m_handleView->setFocus();
}

void CropScreen::doneButtonPressed() {
    // Once recognition has started, or while a turn is under way, there is nothing to confirm.
    if (m_busy || !m_image)
        return;
    m_busy = true;
    if (m_handleView) {
        m_handleView->hide();
        m_handleView->deleteLater();
        m_handleView = nullptr;
    }
    Settings& settings = m_session.settings();
    showProgressView(tr("Recognizing %1...")
                         .arg(settings.languageDisplayNameFromId(settings.sourceLanguageId())));
    m_maskView->setDrawFrame(false);
    QTimer::singleShot(workDelayMs, Qt::PreciseTimer, this, &CropScreen::cropAndRecognizeWorker);
}

void CropScreen::cropAndRecognizeWorker() {
    Settings& settings = m_session.settings();
    QString language = settings.tesseractLanguageFromId(settings.sourceLanguageId());
    if (language.isEmpty()) {
        Log::print("Warning: cropAndRecognizeWorker called when current language does not "
                   "support OCR.");
        language = QStringLiteral("eng");
    }
    Recognizer::Request request;
    request.rect = maskRectToImageRect(m_maskView->maskRect());
    request.minResolution = CropGeometry::minimumResolution(m_image->size(), request.rect);
    request.longerSide = CropGeometry::cutOutLongerSide;
    request.language = language;
    // The full photo goes with the job and is let go as soon as the cut-out exists, before
    // recognition.
    request.photo = std::move(m_image);
    m_imageView->setImage(nullptr);
    m_request = m_session.recognizer().recognize(std::move(request));
}

void CropScreen::finishRecognition(const std::optional<QString>& text,
                                   std::shared_ptr<Image> cutOut) {
    if (m_progressView) {
        removeProgressView();
        m_progressView->deleteLater();
        m_progressView = nullptr;
        m_progressUi.reset();
    }
    m_busy = false;
    if (!TextCleanup::foundText(text)) {
        // Nothing to correct: back to the photo's source with an alert. `recognized` is not
        // emitted: it would show an empty correction screen, which then replaces the translate
        // screen's text.
        auto* alert = new AlertView(QStringLiteral("No text found"),
                                    QStringLiteral("No text found in the selected area."),
                                    QStringLiteral("OK"), {});
        alert->showInWindow(window());
        if (NavigationController* stack = navigationController())
            stack->popScreenAnimated(true);
    } else {
        emit recognized(text, std::move(cutOut));
    }
    emit recognitionFinished();
}

void CropScreen::userDidRotateCanvas(bool clockwise) {
    if (!m_image || m_busy)
        return;
    m_busy = true;
    showProgressView(tr("Rotating image..."));
    QTimer::singleShot(workDelayMs, Qt::PreciseTimer, this,
                       [this, clockwise] { rotateWorker(clockwise); });
}

void CropScreen::rotateWorker(bool clockwise) {
    m_request = m_session.recognizer().rotate(m_image, clockwise);
}

void CropScreen::finishRotation(std::shared_ptr<Image> turned) {
    const bool changed = turned != nullptr;
    if (turned) {
        m_image = std::move(turned);
        m_imageView->setImage(m_image);
        setupScrollParameters();
    }
    // The overlay stays loaded for the next turn.
    removeProgressView();
    m_busy = false;
    emit rotationFinished();
    if (m_reproposeAfterTurn) {
        m_reproposeAfterTurn = false;
        // Whatever was proposed for the photo before the turn no longer applies.
        endProposal();
        if (!m_personFramed && changed)
            requestProposal(false);
        return;
    }
    if (m_proposalOpen && m_proposedFrame)
        continueProposal();
}

void CropScreen::personRotates(bool clockwise) {
    if (!m_image || m_busy)
        return;
    m_personTookOver = true;
    // The person's turn decides the way up; the frame is proposed again on the turned photo,
    // unless they have placed it themselves.
    m_reproposeAfterTurn = !m_personFramed;
    userDidRotateCanvas(clockwise);
}

void CropScreen::requestProposal(bool turn) {
    if (!m_image)
        return;
    m_proposalOpen = true;
    std::shared_ptr<const Image> photo = m_image;
    TextFinder::Options options;
    options.detectOrientation = turn;
    m_session.recognizer().run<TextFinder::Proposal>(
        this,
        [photo, options](OcrEngine& engine) {
            return TextFinder::propose(engine, *photo, options);
        },
        [this, photo, turn](TextFinder::Proposal proposal) {
            // A proposal for the photo before the person turned it is let go: the turned one
            // gets its own.
            if (photo != m_image && m_image)
                return;
            proposalArrived(proposal, !turn);
        });
}

void CropScreen::proposalArrived(const TextFinder::Proposal& proposal, bool afterPersonTurn) {
    // The person's own turn or touch comes first; recognition under way leaves nothing to frame.
    const bool personActed = afterPersonTurn ? m_personFramed : m_personTookOver;
    if (personActed || !m_image || !m_handleView || !proposal.frame) {
        endProposal();
        return;
    }
    m_proposedTurnsLeft = proposal.quarterTurns;
    m_proposedFrame = proposal.frame;
    continueProposal();
}

void CropScreen::continueProposal() {
    if (m_personFramed || !m_image || !m_handleView || !m_proposedFrame) {
        endProposal();
        return;
    }
    if (m_busy)
        return; // a turn under way: this goes on when it ends
    if (m_proposedTurnsLeft != 0) {
        // As the rotate controls turn it: a half turn is two clockwise quarter turns.
        const bool clockwise = m_proposedTurnsLeft != 3;
        m_proposedTurnsLeft = clockwise ? m_proposedTurnsLeft - 1 : 0;
        userDidRotateCanvas(clockwise);
        return;
    }
    const QPointF contentOffset(m_ui->scrollView->horizontalScrollBar()->value(),
                                m_ui->scrollView->verticalScrollBar()->value());
    QRectF target = CropGeometry::imageRectToMaskRect(QRectF(*m_proposedFrame), contentOffset,
                                                      m_scrollParameters);
    // A frame smaller than its handles is shown at their minimum, about its centre.
    const QPointF centre = target.center();
    target.setSize(target.size().expandedTo(
        QSizeF(CropHandleTracker::minimumSide, CropHandleTracker::minimumSide)));
    target.moveCenter(centre);
    m_proposedFrame.reset();
    // The help message would cover the frame it proposes.
    m_handleView->dismissMessage();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_maskView->maskRect());
    animation->setEndValue(target);
    animation->setDuration(selectionAnimationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_handleView || m_personFramed)
            return;
        const QRectF rect = value.toRectF();
        m_handleView->setMaskRect(rect);
        m_maskView->setMaskRect(rect);
        m_handleView->update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] { endProposal(); });
    m_selectionAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CropScreen::endProposal() {
    if (!m_proposalOpen)
        return;
    m_proposalOpen = false;
    m_proposedTurnsLeft = 0;
    m_proposedFrame.reset();
    emit proposalFinished();
}
