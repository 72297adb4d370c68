/*
 * Runs manual translation: text from the input box goes to a translation client, and the answer or
 * an alert comes back through its signals. m_status says whether a request is running, has failed
 * or neither; it guards against a second request and decides whether a saved job counts as
 * translated or pending. The client is made on demand for one language pair and kept until the
 * pair changes or the request is cancelled. The buttons are derived from the two texts and the
 * archive, so updateButtons() must run after either changes.
 */
#include "ui/translate/TranslateScreen.h"

#include "session/Session.h"

#include "model/Archive.h"
#include "model/TranslateJob.h"
#include "platform/Log.h"
#include "ui/ScreenSupport.h"
#include "ui/kit/ActivityIndicatorView.h"
#include "ui/kit/BarButtonItem.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/Pictures.h"
#include "ui/kit/Toast.h"
#include "ui/options/SettingsScreen.h"
#include "ui/translate/ManualView.h"
#include "ui/translate/ResultTextView.h"
#include "ui_ManualView.h"

#include <QPushButton>
#include <QShortcut>

TranslateScreen::TranslateScreen(Session& session, QWidget* parent)
    : Screen(parent), m_session(session), m_ui(std::make_unique<Ui::ManualView>()) {
    // The spinner waits 300 ms, so a quick answer shows none.
    m_progressDelay.setSingleShot(true);
    m_progressDelay.setTimerType(Qt::PreciseTimer);
    m_progressDelay.setInterval(300);
    connect(&m_progressDelay, &QTimer::timeout, this, &TranslateScreen::delayedShowProgress);
    // Gathers the edits of 100 ms into one update of the buttons.
    m_buttonsUpdate.setSingleShot(true);
    m_buttonsUpdate.setTimerType(Qt::PreciseTimer);
    m_buttonsUpdate.setInterval(100);
    connect(&m_buttonsUpdate, &QTimer::timeout, this, &TranslateScreen::updateButtons);
    m_view = new ManualView(this);
    m_ui->setupUi(m_view);

    // Return submits the text instead of breaking the line; inputReturnPressed() takes it from
    // there.
    m_ui->inputTextView->setReturnSubmits(true);
    connect(m_ui->inputTextView, &TextView::editingStarted, this,
            &TranslateScreen::inputEditingStarted);
    connect(m_ui->inputTextView, &TextView::returnPressed, this,
            &TranslateScreen::inputReturnPressed);
    connect(m_ui->inputTextView, &TextView::userEditing, this, &TranslateScreen::inputEdited);
    m_ui->clearButton->setIcon(Pictures::icon(QStringLiteral("clear")));
    m_ui->swapButton->setIcon(Pictures::icon(QStringLiteral("swap")));
    m_ui->settingsButton->setIcon(Pictures::icon(QStringLiteral("info")));
    connect(m_ui->clearButton, &QPushButton::clicked, this, [this] { clearButtonPressed(); });
    connect(m_ui->swapButton, &QPushButton::clicked, this, [this] { swapButtonPressed(); });
    connect(m_ui->settingsButton, &QPushButton::clicked, this, [this] { settingsButtonPressed(); });
    m_ui->copyButton->setIcon(Pictures::icon(QStringLiteral("copy")));
    connect(m_ui->copyButton, &QPushButton::clicked, this, [this] { copyTranslation(); });
    // A text box with the focus and a selection copies that selection instead.
    auto* copy = new QShortcut(QKeySequence::Copy, this, this, &TranslateScreen::copyTranslation,
                               Qt::WidgetWithChildrenShortcut);
    copy->setObjectName("copyShortcut");

    setTitle(QStringLiteral("Manual Input"));
    updateButtons();
    Settings& settings = m_session.settings();
    showLanguage(settings.sourceLanguageId(), m_ui->sourceLabel, m_ui->sourceLargeLabel,
                 m_ui->sourceImageView);
    showLanguage(settings.targetLanguageId(), m_ui->targetLabel, m_ui->targetLargeLabel,
                 m_ui->targetImageView);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(16);
    m_ui->inputTextView->setFont(bold);
    m_ui->resultTextView->setFont(bold);
    m_ui->inputTextView->setTextColor(QColor(42, 57, 74));
    m_ui->resultTextView->setTextColor(QColor(96, 96, 90));
    m_ui->resultTextView->setTapHandler([this] { resultTextViewTapped(); });
    // Either language name opens the options.
    connect(m_ui->sourceLargeLabel, &LanguageLabel::clicked, this,
            &TranslateScreen::settingsButtonPressed);
    connect(m_ui->targetLargeLabel, &LanguageLabel::clicked, this,
            &TranslateScreen::settingsButtonPressed);
    connect(&settings, &Settings::languagePairChanged, this, &TranslateScreen::showLanguagePair);
}

TranslateScreen::~TranslateScreen() {
    // The client is a child object and is destroyed only after m_ui, which its signal handlers
    // use. So it is aborted here, while the form still exists.
    dropTranslationClient();
}

TextView* TranslateScreen::inputTextView() const {
    return m_ui->inputTextView;
}

ResultTextView* TranslateScreen::resultTextView() const {
    return m_ui->resultTextView;
}

QPushButton* TranslateScreen::clearButton() const {
    return m_ui->clearButton;
}

QPushButton* TranslateScreen::swapButton() const {
    return m_ui->swapButton;
}

QPushButton* TranslateScreen::copyButton() const {
    return m_ui->copyButton;
}

QPushButton* TranslateScreen::settingsButton() const {
    return m_ui->settingsButton;
}

QLabel* TranslateScreen::sourceLabel() const {
    return m_ui->sourceLabel;
}

QLabel* TranslateScreen::targetLabel() const {
    return m_ui->targetLabel;
}

QLabel* TranslateScreen::sourceImageView() const {
    return m_ui->sourceImageView;
}

QLabel* TranslateScreen::targetImageView() const {
    return m_ui->targetImageView;
}

LanguageLabel* TranslateScreen::sourceLargeLabel() const {
    return m_ui->sourceLargeLabel;
}

LanguageLabel* TranslateScreen::targetLargeLabel() const {
    return m_ui->targetLargeLabel;
}

// The small label shows the full display name and the large one the name without its qualifier.
// showLanguagePair() later compares the small label's text to see whether the language has
// changed, so that text must stay the plain display name.
void TranslateScreen::showLanguage(const QString& languageId, QLabel* label,
                                   LanguageLabel* largeLabel, QLabel* imageView) {
    const QString name = m_session.settings().languageDisplayNameFromId(languageId);
    label->setText(name);
    largeLabel->setText(Settings::stripLanguageQualifier(name));
    imageView->setPixmap(ScreenSupport::flagForLanguageId(languageId));
}

void TranslateScreen::resizeEvent(QResizeEvent*) {
    m_view->setGeometry(rect());
}

// The image is set before the translation begins, because beginTranslationOfText() drops it again
// when the text is empty.
void TranslateScreen::translateHandedOverText(const QString& text, std::shared_ptr<Image> image) {
    m_ui->inputTextView->setText(text);
    setInputImage(std::move(image));
    updateButtons();
    beginTranslationOfText(text);
}

// Clears the old result, then sends the text through the current client, making one if needed. A
// request during a running translation is logged and ignored, so callers that mean to replace it
// must cancel first and set m_status back.
void TranslateScreen::beginTranslationOfText(const QString& text) {
    if (m_status == Translating) {
        Log::line("Warning: Translation requested while another translation is still in "
                  "progress.");
        return;
    }
    m_ui->resultTextView->setText(QString());
    m_ui->copyButton->hide();
    if (text.isEmpty()) {
        // An image belongs to its text, so without a text it is let go.
        m_inputImage.reset();
        return;
    }
    // A client left from an earlier text is used again. That is right only because
    // showLanguagePair() drops it on every change of pair; the next one is then built with the new
    // languages.
    if (!m_translationClient) {
        const Settings& settings = m_session.settings();
        m_translationClient =
            new TranslationClient(settings.sourceLanguageId(), settings.targetLanguageId(), this);
        m_translationClient->setLocalService(m_session.localService());
        connect(m_translationClient, &TranslationClient::finished, this,
                &TranslateScreen::textHasBeenTranslated);
        connect(m_translationClient, &TranslationClient::failed, this,
                &TranslateScreen::translationErrorOccurred);
        // A long text goes in parts: the empty result box says how far it is.
        connect(m_translationClient, &TranslationClient::progressed, this,
                [this](int done, int total) {
                    m_ui->resultTextView->setPlaceholderText(
                        tr("Translated %1 of %2 parts\u2026").arg(done).arg(total));
                });
    }
    // Set before the start, because the client may answer within the call. The check below then
    // finds Idle or Failed and no spinner is scheduled.
    m_status = Translating;
    m_translationClient->startTranslatingText(text);
    if (m_status == Translating)
        showProgress();
}

void TranslateScreen::showProgress() {
    // A delay already running is left alone, so repeated calls cannot push the spinner back.
    if (!m_progressDelay.isActive())
        m_progressDelay.start();
}

void TranslateScreen::delayedShowProgress() {
    // The state may have changed during the delay, and a second spinner must not replace the
    // first.
    if (m_spinnerView || m_status != Translating)
        return;
    m_spinnerView = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, m_view);
    m_spinnerView->setObjectName("spinnerView");
    m_spinnerView->setGeometry(
        QRect(m_ui->resultTextView->geometry().topLeft() + QPoint(8, 10), QSize(20, 20)));
    m_spinnerView->startAnimating();
    // Directly above the result box: under whatever sibling came after it.
    const QObjectList& siblings = m_view->children();
    const auto after = siblings.indexOf(m_ui->resultTextView) + 1;
    QWidget* next = nullptr;
    for (auto i = after; i < siblings.size() && !next; ++i) {
        auto* widget = qobject_cast<QWidget*>(siblings[i]);
        // The new spinner is itself the last child, so it has to be skipped. When nothing else
        // follows the result box, `next` stays null and the spinner goes on top.
        if (widget && widget != m_spinnerView)
            next = widget;
    }
    if (next)
        m_spinnerView->stackUnder(next);
    else
        m_spinnerView->raise();
}

void TranslateScreen::hideProgress() {
    // Stopping the delay matters as much as removing the spinner: otherwise it could fire during
    // the next translation, ahead of that one's own 300 ms.
    m_progressDelay.stop();
    m_ui->resultTextView->setPlaceholderText(QString());
    if (m_spinnerView) {
        m_spinnerView->stopAnimating();
        // Leaving the parent takes the spinner off the screen at once, while the object itself is
        // deleted later from the event loop.
        m_spinnerView->setParent(nullptr);
        m_spinnerView->deleteLater();
        m_spinnerView = nullptr;
    }
}

// An empty optional means that the service answered but had no translation;
// translationErrorOccurred() handles a failed request.
void TranslateScreen::textHasBeenTranslated(const std::optional<QString>& text) {
    hideProgress();
    m_ui->resultTextView->setText(text.value_or(QString()));
    const Settings& settings = m_session.settings();
    // Keeps the pair this result was made with, as the settings may change while the result is
    // still on show. It must be stored before updateButtons(), whose isSaved() compares these ids.
    m_resultSourceLanguageId =
        m_translationClient ? m_translationClient->sourceLanguageId() : settings.sourceLanguageId();
    m_resultTargetLanguageId =
        m_translationClient ? m_translationClient->targetLanguageId() : settings.targetLanguageId();
    updateButtons();
    // Setting this after updateButtons() does no harm: saving asks only whether the status is
    // Failed, and Translating and Idle are alike in that.
    m_status = Idle;
    if (!text) {
        // An empty box alone would leave the person guessing; say why, in the service's words,
        // naming the languages.
        ScreenSupport::showNoTranslationAlert(
            this, m_translationClient ? m_translationClient->answerExplanation() : QString(),
            m_resultSourceLanguageId, m_resultTargetLanguageId);
    }
}

void TranslateScreen::translationErrorOccurred() {
    hideProgress();
    // Stays Failed while the alert is open, so that Save stores the text as pending although there
    // is no result.
    m_status = Failed;
    auto* alert = new AlertView(
        QStringLiteral("Internet connection unavailable"),
        QStringLiteral("An error occurred during the translation. Would you like to save the "
                       "text to Archive and translate it when Internet connection restores?"),
        QStringLiteral("Cancel"), {QStringLiteral("Save")});
    connect(alert, &AlertView::buttonClicked, this, [this](int index) {
        // Here 1 stands for Save, whereas the sheet in saveButtonPressed() reports its save button
        // as 0.
        if (index == 1)
            saveToHistory();
    });
    // A hidden screen passes no window, so the alert is not tied to a view that nobody sees.
    alert->showInWindow(isVisible() ? window() : nullptr);
}

void TranslateScreen::saveButtonPressed() {
    if (m_ui->inputTextView->text().isEmpty() || m_ui->resultTextView->text().isEmpty())
        return;
    auto* sheet = new ActionSheet(QString(), QStringLiteral("Cancel"), QString(),
                                  {QStringLiteral("Save to Archive")});
    connect(sheet, &ActionSheet::buttonClicked, this, [this](int index) {
        if (index == 0)
            saveToHistory();
    });
    sheet->showInView(window());
}

// Stores the current text in the archive, as pending after a failure and otherwise as translated,
// which requires a result. If the same content is already there, no second job is added, but the
// toast still confirms.
void TranslateScreen::saveToHistory() {
    const QString input = m_ui->inputTextView->text();
    if (input.isEmpty())
        return;
    std::int32_t jobStatus = TranslateJobStatusPending;
    if (m_status != Failed) {
        if (m_ui->resultTextView->text().isEmpty())
            return;
        jobStatus = TranslateJobStatusTranslated;
    }
    Archive& archive = m_session.archive();
    if (!isSaved()) {
        const LanguagePair languages = m_session.settings().languagePair();
        auto job = m_inputImage ? TranslateJob::create(m_inputImage, input, languages)
                                : TranslateJob::create(input, languages);
        job->setTranslatedText(m_ui->resultTextView->text());
        job->setStatus(jobStatus);
        // Replaces the pair given at creation. If a text was translated from one language to
        // another and the settings were changed since, the job still gets the languages of its
        // translation.
        const LanguagePair saved = savedLanguages(jobStatus == TranslateJobStatusTranslated);
        job->setSourceLanguageId(saved.source);
        job->setTargetLanguageId(saved.target);
        // Both must be noted before addJob(): the job pointer is moved away there, and isSaved()
        // needs them to recognise the job.
        m_savedContent = contentToSave();
        m_savedJob = job;
        archive.addJob(std::move(job), true);
        // Connected at the first save and only once; further connections would run updateButtons()
        // several times for each removal.
        if (!m_followsArchive) {
            // A saved job deleted from the archive may be saved again.
            m_followsArchive = true;
            connect(&archive, &Archive::jobRemoved, this, &TranslateScreen::updateButtons);
            connect(&archive, &Archive::jobsCleared, this, &TranslateScreen::updateButtons);
        }
    }
    updateButtons();
    Toast::showOver(m_view, QStringLiteral("Saved"));
}

LanguagePair TranslateScreen::savedLanguages(bool translated) const {
    // A translation belongs to the pair it was made with; a pending text takes the current
    // pair, which its later translation will use.
    if (translated && !m_resultSourceLanguageId.isEmpty())
        return {m_resultSourceLanguageId, m_resultTargetLanguageId};
    return m_session.settings().languagePair();
}

// A snapshot of everything that makes a save distinct. The image is compared by address, so the
// same text with another image counts as new content.
TranslateScreen::SavedContent TranslateScreen::contentToSave() const {
    const bool translated = m_status != Failed;
    const LanguagePair languages = savedLanguages(translated);
    return {m_ui->inputTextView->text(),
            m_ui->resultTextView->text(),
            languages.source,
            languages.target,
            translated,
            m_inputImage.get()};
}

// True only if the remembered job still exists, the screen's content equals what was saved, and
// the archive still lists the job. The last test is needed because something else may hold a job
// that the archive has already dropped.
bool TranslateScreen::isSaved() const {
    const auto job = m_savedJob.lock();
    if (!job || m_savedContent != contentToSave())
        return false;
    const auto& jobs = m_session.archive().jobs();
    return std::find(jobs.begin(), jobs.end(), job) != jobs.end();
}

void TranslateScreen::copyTranslation() {
    ScreenSupport::copyTranslation(this, m_view, m_ui->resultTextView->text());
}

// Brings the buttons in line with the texts. An empty input leaves neither Clear nor Save; an
// input without a result leaves Clear; with both, Save appears, enabled unless this content is
// already in the archive.
void TranslateScreen::updateButtons() {
    m_ui->copyButton->setVisible(!m_ui->resultTextView->text().isEmpty());
    if (m_ui->inputTextView->text().isEmpty()) {
        m_ui->clearButton->hide();
        setRightBarButtonItem(nullptr);
        return;
    }
    m_ui->clearButton->show();
    if (!m_ui->resultTextView->text().isEmpty()) {
        // An existing button is kept and only enabled or disabled, so typing does not rebuild it
        // each time.
        if (!rightBarButtonItem()) {
            auto* save = new BarButtonItem(Pictures::pixmap(QStringLiteral("save")),
                                           BarButtonItem::Style::Bordered);
            save->setObjectName("saveButton");
            save->setAccessibleName(tr("Save"));
            save->setToolTip(tr("Save to Archive"));
            connect(save, &QAbstractButton::clicked, this, [this] { saveButtonPressed(); });
            setRightBarButtonItem(save);
        }
        // Saved once, it is not offered again until the text or the pair changes.
        rightBarButtonItem()->setEnabled(!isSaved());
    } else {
        setRightBarButtonItem(nullptr);
    }
}

// Leaves m_status as it is. Callers must set it to Idle themselves, or beginTranslationOfText()
// will refuse the next text.
void TranslateScreen::cancelTranslation() {
    dropTranslationClient();
    hideProgress();
}

void TranslateScreen::dropTranslationClient() {
    if (!m_translationClient)
        return;
    m_translationClient->abort();
    // Later: this may run in the client's own signal.
    m_translationClient->deleteLater();
    // Cleared at once, though the object lives a little longer, so that the next translation makes
    // a new client.
    m_translationClient = nullptr;
}

// Editing withdraws a running request, since its answer would belong to a text that is being
// changed.
void TranslateScreen::inputEditingStarted() {
    if (m_status == Translating) {
        cancelTranslation();
        m_status = Idle;
    }
    m_editorActive = true;
}

void TranslateScreen::inputReturnPressed() {
    // Marks editing as finished, which lets showLanguagePair() translate anew when the target
    // changes.
    m_editorActive = false;
    m_ui->inputTextView->resignFirstResponder();
    const QString text = m_ui->inputTextView->text();
    if (!text.isEmpty())
        beginTranslationOfText(text);
}

void TranslateScreen::inputEdited() {
    // The failure belonged to the text before this edit. From here on saving requires a result
    // again.
    if (m_status == Failed)
        m_status = Idle;
    // The timer is not restarted, so during steady typing the buttons still follow about every 100
    // ms instead of waiting for a pause.
    if (!m_buttonsUpdate.isActive())
        m_buttonsUpdate.start();
}

// Returns the screen to its empty state with the cursor in the input box. The buttons are set
// directly because the outcome is known, with no need for updateButtons().
void TranslateScreen::clearButtonPressed() {
    if (m_status == Translating)
        cancelTranslation();
    m_ui->inputTextView->setText(QString());
    m_ui->resultTextView->setText(QString());
    m_ui->inputTextView->becomeFirstResponder();
    m_ui->clearButton->hide();
    m_inputImage.reset();
    setRightBarButtonItem(nullptr);
    m_ui->copyButton->hide();
    m_status = Idle;
}

// With no result there is nothing to select, so a tap there starts input instead.
void TranslateScreen::resultTextViewTapped() {
    if (m_ui->resultTextView->text().isEmpty() && !m_ui->inputTextView->isFirstResponder())
        m_ui->inputTextView->becomeFirstResponder();
}

// The labels are not touched here: showLanguagePair() updates them on the settings' signal, the
// same way as after a choice in the picker.
void TranslateScreen::swapButtonPressed() {
    Settings& settings = m_session.settings();
    settings.swapSourceAndTarget();
    settings.announceLanguagePairChange();
    settings.persist();
}

void TranslateScreen::settingsButtonPressed() {
    if (NavigationController* stack = navigationController())
        stack->pushScreen(new SettingsScreen(m_session), true);
}

void TranslateScreen::beforeMasterTabSwitch() {
    if (NavigationController* stack = navigationController())
        stack->popToRootScreenAnimated(false);
}

// Follows a change of pair from any place. A new target translates the input again unless it is
// being edited; a new source alone updates the labels and stops a running request. A swap of two
// different languages changes both, so the unchanged input is translated into the new target.
void TranslateScreen::showLanguagePair() {
    Settings& settings = m_session.settings();
    const QString sourceName = settings.languageDisplayNameFromId(settings.sourceLanguageId());
    if (sourceName != m_ui->sourceLabel->text())
        showLanguage(settings.sourceLanguageId(), m_ui->sourceLabel, m_ui->sourceLargeLabel,
                     m_ui->sourceImageView);
    bool retranslate = false;
    const QString targetName = settings.languageDisplayNameFromId(settings.targetLanguageId());
    if (targetName != m_ui->targetLabel->text()) {
        showLanguage(settings.targetLanguageId(), m_ui->targetLabel, m_ui->targetLargeLabel,
                     m_ui->targetImageView);
        retranslate = !m_editorActive;
    }
    // The status must be Idle and the old client gone before the new start below: otherwise the
    // request would be refused, or sent with the previous pair.
    if (m_status == Translating) {
        hideProgress();
        m_status = Idle;
    }
    dropTranslationClient();
    if (retranslate && !m_ui->inputTextView->text().isEmpty())
        beginTranslationOfText(m_ui->inputTextView->text());
}
