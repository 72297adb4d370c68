#pragma once

#include "translation/TranslationClient.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/TextView.h"

#include <QPointer>

#include <memory>

class Session;
class TranslateJob;

// One saved job: its photo (or its original text) above, its translation below, its date as the
// title, and a trash button. A job saved without a translation is translated when it opens, with
// its own language pair, and saved with the result.
class ArchiveItemScreen : public Screen {
    Q_OBJECT
public:
    // Loads "HistoryImageItem" for a job with a thumbnail, "HistoryTextItem" for one without.
    explicit ArchiveItemScreen(Session& session, std::shared_ptr<TranslateJob> job,
                               QWidget* parent = nullptr);
    ~ArchiveItemScreen() override;

    // Outlets of the layout; each may be none.
    PinnedImageView* pinnedImageView() const { return m_pinnedImageView; }
    TextView* inputTextView() const { return m_inputTextView; }
    TextView* resultTextView() const { return m_resultTextView; }
    QWidget* view() const { return m_view; }

    const std::shared_ptr<TranslateJob>& job() const { return m_job; }
    void setJob(std::shared_ptr<TranslateJob> job);
    // The client of the translation that runs, or of the last one; none before.
    TranslationClient* translationClient() const { return m_translationClient; }
    bool isTranslating() const { return m_isTranslating; }

    void viewDidLoad();

    void trashButtonPressed();
    // Deletes the job from the archive and goes back to the list.
    void deleteJob();
    void beginTranslation();
    void textHasBeenTranslated(const std::optional<QString>& text);
    void translationErrorOccurred();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    // Stops a translation that still runs and lets its client go.
    void dropTranslationClient();
    QPointer<PinnedImageView> m_pinnedImageView;
    QPointer<TextView> m_inputTextView;
    QPointer<TextView> m_resultTextView;
    std::shared_ptr<TranslateJob> m_job;
    QPointer<TranslationClient> m_translationClient;
    bool m_isTranslating = false;
    QPointer<QWidget> m_view;
};
