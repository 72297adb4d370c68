/*
 * Shows one archived job in one of two layouts and, when the job is still pending, translates it.
 * The constructor picks the layout and fills it, and a short timer then starts the translation.
 * The client's outcome comes back through one of two slots, which let the client go; a translation
 * is also written to the job and the archive. `m_isTranslating` is up from the start of a request
 * to its outcome or cancellation, and decides whether dropping the client must also abort it.
 */
#include "ui/archive/ArchiveItemScreen.h"

#include "session/Session.h"

#include "model/Archive.h"
#include "model/TranslateJob.h"
#include "platform/Log.h"
#include "storage/DateFormat.h"
#include "ui/ScreenSupport.h"
#include "ui/archive/HistoryItemBackgroundView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/TextView.h"
#include "ui_HistoryImageItem.h"
#include "ui_HistoryTextItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

namespace {

// The phone's trash can for the bar button, drawn at the screen's density.
QPixmap trashPicture(qreal ratio) {
    // The size is in logical units: a ratio of 2 gives a pixmap of 36 by 40 pixels, and setting
    // the ratio on it lets the drawing below keep its 18 by 20 coordinates.
    const QSize size(18, 20);
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before the painter draws.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(2, 4.5), QPointF(16, 4.5));
    painter.drawLine(QPointF(6.5, 4.5), QPointF(7, 2));
    painter.drawLine(QPointF(7, 2), QPointF(11, 2));
    painter.drawLine(QPointF(11, 2), QPointF(11.5, 4.5));
    QPainterPath can;
    can.moveTo(3.5, 6.5);
    can.lineTo(4.5, 18.5);
    can.lineTo(13.5, 18.5);
    can.lineTo(14.5, 6.5);
    painter.drawPath(can);
    for (qreal x : {7.0, 9.0, 11.0})
        painter.drawLine(QPointF(x, 8.5), QPointF(x, 16.5));
    return picture;
}

} // namespace

ArchiveItemScreen::ArchiveItemScreen(Session& session, std::shared_ptr<TranslateJob> job,
                                     QWidget* parent)
    : Screen(parent), m_session(session), m_job(std::move(job)) {
    auto* view = new HistoryItemBackgroundView(this);
    m_view = view;
    // Exactly one of the two layouts is created, and the accessors below rely on that. A missing
    // job gets the text layout, so the result view and the copy button exist even then.
    if (m_job && m_job->thumbnail()) {
        m_imageUi = std::make_unique<Ui::HistoryImageItem>();
        m_imageUi->setupUi(view);
    } else {
        m_textUi = std::make_unique<Ui::HistoryTextItem>();
        m_textUi->setupUi(view);
    }
    if (m_job && m_job->date().isValid())
        setTitle(DateFormat::mediumDate(m_job->date()));
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    auto* trash = new BarButtonItem(trashPicture(std::max<qreal>(ratio, 1.0)),
                                    BarButtonItem::Style::Bordered);
    trash->setObjectName("trashButton");
    trash->setAccessibleName(QStringLiteral("Trash"));
    trash->setToolTip(QStringLiteral("Delete"));
    connect(trash, &BarButtonItem::clicked, this, [this] { trashButtonPressed(); });
    setRightBarButtonItem(trash);
    copyButton()->setIcon(Pictures::icon(QStringLiteral("copy")));
    connect(copyButton(), &QPushButton::clicked, this, &ArchiveItemScreen::copyTranslation);
    // A text box with the focus and a selection copies that selection instead.
    auto* copy = new QShortcut(QKeySequence::Copy, this, this, &ArchiveItemScreen::copyTranslation,
                               Qt::WidgetWithChildrenShortcut);
    copy->setObjectName("copyShortcut");
    showJob();
}

ArchiveItemScreen::~ArchiveItemScreen() {
    // Aborts a running request before the members go, so no outcome is signalled to a
    // half-destroyed screen.
    dropTranslationClient();
}

PinnedImageView* ArchiveItemScreen::pinnedImageView() const {
    return m_imageUi ? m_imageUi->pinnedImageView : nullptr;
}

TextView* ArchiveItemScreen::inputTextView() const {
    return m_textUi ? m_textUi->inputTextView : nullptr;
}

TextView* ArchiveItemScreen::resultTextView() const {
    return m_imageUi ? m_imageUi->resultTextView : m_textUi->resultTextView;
}

QPushButton* ArchiveItemScreen::copyButton() const {
    return m_imageUi ? m_imageUi->copyButton : m_textUi->copyButton;
}

void ArchiveItemScreen::resizeEvent(QResizeEvent*) {
    m_view->setGeometry(rect());
}

// Swaps the job only: the layout and the texts on view stay those of the job given to the
// constructor. Setting the same job again leaves its translation running.
void ArchiveItemScreen::setJob(std::shared_ptr<TranslateJob> job) {
    if (job != m_job) {
        // A result must not reach a job that this screen has let go of.
        dropTranslationClient();
        m_isTranslating = false;
    }
    m_job = std::move(job);
}

// The outcome slots lower `m_isTranslating` before they call this, so a client that has already
// reported is not aborted. Clearing the pointer makes the next `beginTranslation` create a client
// with the language pair of the job held then.
void ArchiveItemScreen::dropTranslationClient() {
    if (!m_translationClient)
        return;
    if (m_isTranslating) {
        m_translationClient->abort();
        m_isTranslating = false;
    }
    // Later: this may run in the client's own signal.
    m_translationClient->deleteLater();
    m_translationClient = nullptr;
}

void ArchiveItemScreen::showJob() {
    if (!m_job)
        return;
    if (PinnedImageView* pinned = pinnedImageView())
        pinned->setImage(m_job->image());
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    // The bands of the background show through the text views.
    for (TextView* textView : {inputTextView(), resultTextView()}) {
        // The layout with a picture has no input view.
        if (!textView)
            continue;
        QPalette colors = textView->palette();
        colors.setColor(QPalette::Base, Qt::transparent);
        textView->setPalette(colors);
    }
    if (TextView* input = inputTextView()) {
        input->setFont(bold);
        input->setTextColor(QColor(42, 57, 74));
        input->setText(m_job->originalText());
    }
    resultTextView()->setFont(bold);
    resultTextView()->setTextColor(QColor(96, 96, 90));
    resultTextView()->setText(m_job->translatedText());
    copyButton()->setVisible(!m_job->translatedText().isEmpty());
    // The timer is bound to this screen, so it does not fire once the screen is gone. If the job
    // is deleted within the 100 ms, `beginTranslation` finds none and returns.
    if (m_job->status() == TranslateJobStatusPending && !m_job->originalText().isEmpty())
        QTimer::singleShot(100, Qt::PreciseTimer, this, &ArchiveItemScreen::beginTranslation);
}

void ArchiveItemScreen::copyTranslation() {
    ScreenSupport::copyTranslation(this, m_view, resultTextView()->text());
}

void ArchiveItemScreen::trashButtonPressed() {
    auto* sheet =
        new ActionSheet(QString(), QStringLiteral("Cancel"), QStringLiteral("Delete"), {});
    connect(sheet, &ActionSheet::buttonClicked, this, [this](int index) {
        // Index 0 is the one answer that deletes; any other leaves the job as it is.
        if (index == 0)
            deleteJob();
    });
    sheet->showInView(window());
}

void ArchiveItemScreen::deleteJob() {
    if (!m_job)
        return;
    // `m_job` still holds the job during this call. Letting go of it afterwards also cancels a
    // running translation, so no late result is written to a deleted job. Leaving the screen comes
    // last, and nothing here touches the screen after it.
    m_session.archive().deleteJob(m_job.get(), true);
    setJob(nullptr);
    if (NavigationController* stack = navigationController())
        stack->popScreenAnimated(true);
}

void ArchiveItemScreen::beginTranslation() {
    // The client must not be started again while its download runs, so a second request is logged
    // and dropped rather than queued.
    if (m_isTranslating) {
        Log::line("Warning: Translation requested while another translation is still in "
                  "progress.");
        return;
    }
    if (!m_job)
        return;
    if (!m_translationClient) {
        // The job's own pair, not the current settings.
        m_translationClient =
            new TranslationClient(m_job->sourceLanguageId(), m_job->targetLanguageId(), this);
        m_translationClient->setLocalService(m_session.localService());
        connect(m_translationClient, &TranslationClient::finished, this,
                &ArchiveItemScreen::textHasBeenTranslated);
        connect(m_translationClient, &TranslationClient::failed, this,
                &ArchiveItemScreen::translationErrorOccurred);
    }
    // Raised before the start; even a request that cannot be sent is answered by a later signal,
    // which lowers it again.
    m_isTranslating = true;
    m_translationClient->startTranslatingText(m_job->originalText());
}

void ArchiveItemScreen::textHasBeenTranslated(const std::optional<QString>& text) {
    m_isTranslating = false;
    // Copied before the client is dropped, because the explanation belongs to the client and the
    // pointer is null afterwards.
    const QString explanation =
        m_translationClient ? m_translationClient->answerExplanation() : QString();
    dropTranslationClient();
    if (!text) {
        // No translation is no success: the job stays pending, to be tried again, and the
        // person is told why.
        ScreenSupport::showNoTranslationAlert(this, explanation, m_job->sourceLanguageId(),
                                              m_job->targetLanguageId());
        return;
    }
    resultTextView()->setText(*text);
    // An empty string still counts as a translation, unlike none: the copy button is hidden, but
    // the job is marked translated below and is not tried again on opening.
    copyButton()->setVisible(!text->isEmpty());
    if (!m_job)
        return;
    // Text and status are both set before the archive is asked to persist and announce the job, so
    // neither step meets a job that is half updated.
    m_job->setTranslatedText(*text);
    m_job->setStatus(TranslateJobStatusTranslated);
    m_session.archive().persist();
    // The list's row shows the translation at once.
    m_session.archive().announceJobChange(m_job.get());
}

void ArchiveItemScreen::translationErrorOccurred() {
    // Silent: the job stays pending and is tried again the next time it opens.
    m_isTranslating = false;
    // This slot runs inside the client's `failed` signal, so the client is only scheduled for
    // deletion here and outlives the call.
    dropTranslationClient();
}
