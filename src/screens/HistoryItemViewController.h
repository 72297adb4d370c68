#pragma once

#include "translation/TranslationEngine.h"
#include "widgets/ActionSheet.h"
#include "widgets/ViewController.h"

#include <QPointer>

#include <memory>

#include "widgets/PinnedImageView.h"
class SubviewControllerDelegate;
#include "widgets/TextView.h"
class TranslateJob;

// One saved job: its photo (or its original text) above, its translation below, its date as the
// title, and a trash button. A job saved without a translation is translated when it opens, with
// its own language pair, and saved with the result.
class HistoryItemViewController : public ViewController,
                                  public ActionSheetDelegate,
                                  public TranslationEngineDelegate {
    Q_OBJECT
public:
    // Loads "HistoryImageItem" for a job with a thumbnail, "HistoryTextItem" for one without.
    explicit HistoryItemViewController(std::shared_ptr<TranslateJob> job,
                                       QWidget* parent = nullptr);
    ~HistoryItemViewController() override;

    SubviewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SubviewControllerDelegate* delegate) { m_delegate = delegate; }

    // Outlets of the layout; each may be none.
    PinnedImageView* pinnedImageView() const { return m_pinnedImageView; }
    TextView* inputTextView() const { return m_inputTextView; }
    TextView* resultTextView() const { return m_resultTextView; }
    QWidget* view() const { return m_view; }

    const std::shared_ptr<TranslateJob>& job() const { return m_job; }
    void setJob(std::shared_ptr<TranslateJob> job);
    const std::shared_ptr<TranslationEngine>& translationEngine() const {
        return m_translationEngine;
    }
    // Drops the current engine first (stopping a retranslation that still runs).
    void setTranslationEngine(std::shared_ptr<TranslationEngine> engine);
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
    SubviewControllerDelegate* m_delegate = nullptr;
    QPointer<PinnedImageView> m_pinnedImageView;
    QPointer<TextView> m_inputTextView;
    QPointer<TextView> m_resultTextView;
    std::shared_ptr<TranslateJob> m_job;
    std::shared_ptr<TranslationEngine> m_translationEngine;
    bool m_isTranslating = false;
    QPointer<QWidget> m_view;
};
