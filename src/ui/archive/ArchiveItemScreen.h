#pragma once

#include "translation/TranslationClient.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/TextView.h"

#include <QPointer>
#include <QPushButton>

#include <memory>

class Session;
class TranslateJob;
namespace Ui {
class HistoryImageItem;
class HistoryTextItem;
} // namespace Ui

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

    // The job's picture, for a job with one; its original text, for one without.
    PinnedImageView* pinnedImageView() const;
    TextView* inputTextView() const;
    TextView* resultTextView() const;
    QPushButton* copyButton() const;
    QWidget* view() const { return m_view; }

    const std::shared_ptr<TranslateJob>& job() const { return m_job; }
    void setJob(std::shared_ptr<TranslateJob> job);
    // The client of the translation that runs, or of the last one; none before.
    TranslationClient* translationClient() const { return m_translationClient; }
    bool isTranslating() const { return m_isTranslating; }

    void trashButtonPressed();
    // Deletes the job from the archive and goes back to the list.
    void deleteJob();
    void beginTranslation();
    void textHasBeenTranslated(const std::optional<QString>& text);
    void translationErrorOccurred();
    // Puts the translation on the clipboard.
    void copyTranslation();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    // Stops a translation that still runs and lets its client go.
    void dropTranslationClient();
    // Fills the layout from the job and translates a job still waiting.
    void showJob();
    std::unique_ptr<Ui::HistoryImageItem> m_imageUi;
    std::unique_ptr<Ui::HistoryTextItem> m_textUi;
    std::shared_ptr<TranslateJob> m_job;
    QPointer<TranslationClient> m_translationClient;
    bool m_isTranslating = false;
    QWidget* m_view;
};
