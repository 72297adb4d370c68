#pragma once

#include "ui/capture/CorrectionBackgroundView.h"
#include "ui/capture/CorrectionMessageView.h"
#include "ui/kit/PinnedImageView.h"
#include "ui/kit/Screen.h"
#include "ui/kit/TextView.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <memory>

class Image;
namespace Ui {
class CorrectionView;
}

// Shows the recognized region pinned to a board above the recognized text, so that the user can
// verify and correct it; "Done" hands the text and the picture on. The screen slides
// up by the picture band when the text box is about to be edited, and a hint covers the picture
// for its first 8 seconds.
class CorrectionScreen : public Screen {
    Q_OBJECT
public:
    // Loads the layout "CorrectionView".
    CorrectionScreen(std::shared_ptr<Image> image, const QString& text, QWidget* parent = nullptr);
    ~CorrectionScreen() override;

    CorrectionBackgroundView* view() const { return m_view; }
    PinnedImageView* pinnedView() const;
    TextView* textView() const;
    // The hint while it is shown; none after it has gone.
    CorrectionMessageView* messageView() const { return m_messageView; }

    const QString& recognizedText() const { return m_recognizedText; }
    const std::shared_ptr<Image>& image() const { return m_image; }

    // How far the screen slides up, and how long the slide takes.
    static constexpr int slideDistance = 167;
    static constexpr int slideMilliseconds = 300;
    static constexpr int messageMilliseconds = 8000;

    void doneButtonPressed();
    // The text box is about to be edited (a desktop has no on-screen keyboard: taking the focus
    // stands for the keyboard coming up).
    void keyboardWillShow();
    void moveViewUp(bool up);
    void dismissMessage();
    void dismissMessageAnimated(bool animated);

    // Whether the screen is slid up (its final position, even while the slide runs).
    bool isViewUp() const { return m_viewUp; }

    void textEditingStarted();

signals:
    // "Done": the text as the person left it (possibly empty) and the picture the screen shows.
    void textConfirmed(const QString& text, std::shared_ptr<Image> image);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The help message goes after a while; the keyboard's notice comes on the next turn.
    QTimer m_messageTimer;
    QTimer m_keyboardNotice;
    QRect viewFrame(bool up) const;

    std::unique_ptr<Ui::CorrectionView> m_ui;
    CorrectionBackgroundView* m_view;
    QPointer<CorrectionMessageView> m_messageView;
    QString m_recognizedText;
    std::shared_ptr<Image> m_image;
    bool m_observingKeyboard = false;
    bool m_viewUp = false;
    QVariantAnimation m_slide;
};
