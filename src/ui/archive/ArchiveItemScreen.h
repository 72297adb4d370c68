#pragma once

#include "translation/TranslationClient.h"
#include "ui/kit/ActionSheet.h"
#include "ui/kit/Screen.h"

#include <QPointer>

#include <memory>

#include "ui/kit/PinnedImageView.h"
class Session;
class SubviewControllerDelegate;
#include "ui/kit/TextView.h"
class TranslateJob;

// One saved job: its photo (or its original text) above, its translation below, its date as the
// title, and a trash button. A job saved without a translation is translated when it opens, with
// its own language pair, and saved with the result.
class ArchiveItemScreen : public Screen,
                          public ActionSheetDelegate,
                          public TranslationClientDelegate {
    Q_OBJECT
public:
    // Loads "HistoryImageItem" for a job with a thumbnail, "HistoryTextItem" for one without.
    explicit ArchiveItemScreen(Session& session, std::shared_ptr<TranslateJob> job,
                               QWidget* parent = nullptr);
    ~ArchiveItemScreen() override;

    SubviewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SubviewControllerDelegate* delegate) { m_delegate = delegate; }

    // Outlets of the layout; each may be none.
    PinnedImageView* pinnedImageView() const { return m_pinnedImageView; }
    TextView* inputTextView() const { return m_inputTextView; }
    TextView* resultTextView() const { return m_resultTextView; }
    QWidget* view() const { return m_view; }

    const std::shared_ptr<TranslateJob>& job() const { return m_job; }
    void setJob(std::shared_ptr<TranslateJob> job);
    const std::shared_ptr<TranslationClient>& translationClient() const {
        return m_translationClient;
    }
    // Drops the current engine first (stopping a retranslation that still runs).
    void setTranslationClient(std::shared_ptr<TranslationClient> engine);
    bool isTranslating() const { return m_isTranslating; }

    void viewDidLoad();
    // Memory pressure while hidden: the outlets go and the job lets its pictures go.
    void viewDidUnload();

    void trashButtonPressed();
    void actionSheetClickedButtonAtIndex(ActionSheet* actionSheet, int buttonIndex) override;
    void beginTranslation();
    void textHasBeenTranslated(const std::optional<QString>& text) override;
    void translationErrorOccurred() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Session& m_session;
    SubviewControllerDelegate* m_delegate = nullptr;
    QPointer<PinnedImageView> m_pinnedImageView;
    QPointer<TextView> m_inputTextView;
    QPointer<TextView> m_resultTextView;
    std::shared_ptr<TranslateJob> m_job;
    std::shared_ptr<TranslationClient> m_translationClient;
    bool m_isTranslating = false;
    QPointer<QWidget> m_view;
};
