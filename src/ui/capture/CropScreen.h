#pragma once

#include "ocr/TextFinder.h"
#include "ui/capture/CropGeometry.h"
#include "ui/capture/CropHandleView.h"
#include "ui/kit/Screen.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class Session;
class Image;
class ImageView;
class QLabel;
class QScrollArea;
class QVariantAnimation;
namespace Ui {
class CropView;
class ProgressView;
} // namespace Ui

// The crop screen: shows a photo, lets the user frame the text on it and turn it by quarter
// turns, and on confirmation cuts the framed part out, recognizes it and says what it read.
class CropScreen : public Screen {
    Q_OBJECT
public:
    // How the selection starts: on the text the finder proposes (turning a sideways photo
    // upright first), or at the default place only.
    enum class Framing { Proposed, Default };

    explicit CropScreen(Session& session, std::shared_ptr<Image> image,
                        Framing framing = Framing::Proposed, QWidget* parent = nullptr);
    ~CropScreen() override;

    // The photo being framed; none once recognition has started.
    std::shared_ptr<Image> image() const { return m_image; }
    ImageView* imageView() const { return m_imageView; }
    QScrollArea* scrollView() const;
    CropMaskView* maskView() const { return m_maskView; }
    // None once the selection is confirmed.
    CropHandleView* handleView() const;
    // The progress overlay while it is loaded (it stays loaded after a turn, for reuse).
    QWidget* progressView() const { return m_progressView; }
    float scaleFactor() const { return m_scrollParameters.scaleFactor; }
    QPointF offsetDueToAspect() const { return m_scrollParameters.offsetDueToAspect; }

    // Fits the photo into the scroll view: the scale and the empty band of the fit.
    void setupScrollParameters();
    // The selection (points in the scroll view's frame) in pixels of the displayed photo.
    QRectF maskRectToImageRect(const QRectF& maskRect) const;

    // The confirm action: fixes the selection and starts recognition behind a progress overlay.
    void doneButtonPressed();
    // Turns the photo a quarter turn behind a progress overlay; nothing once recognition started.
    void userDidRotateCanvas(bool clockwise);

    // Work in progress (turning or recognizing).
    bool isBusy() const { return m_busy; }

signals:
    // What the framed part reads: none when nothing could be read; `cutOut` is the picture that
    // was recognized.
    void recognized(const std::optional<QString>& text, std::shared_ptr<Image> cutOut);
    // After `recognized` (the screen may be gone by the time this is seen: connect with a context
    // object).
    void recognitionFinished();
    // A turn has ended (whether a picture came back or not).
    void rotationFinished();
    // The finder's proposal has been applied (turns, then the selection moved to it), or let go
    // because the person had already turned the photo or touched the selection, or it found no
    // text.
    void proposalFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Session& m_session;
    std::unique_ptr<Ui::CropView> m_ui;
    // The recognizer's request this screen waits for.
    int m_request = 0;
    void setUpLayout();
    // The mask and handle layers take the scroll view's frame.
    void layoutLayers();
    void showProgressView(const QString& message);
    void removeProgressView();
    void cropAndRecognizeWorker();
    void rotateWorker(bool clockwise);
    void finishRotation(std::shared_ptr<Image> turned);
    void finishRecognition(const std::optional<QString>& text, std::shared_ptr<Image> cutOut);
    // The person's own turn: the proposal no longer applies.
    void personRotates(bool clockwise);
    // `turn`: the finder may turn the photo too; not after the person turned it.
    void requestProposal(bool turn = true);
    void proposalArrived(const TextFinder::Proposal& proposal, bool afterPersonTurn = false);
    // Applies the proposal's next turn, or, with none left, moves the selection to its frame.
    void continueProposal();
    void endProposal();

    std::shared_ptr<Image> m_image;
    ImageView* m_imageView = nullptr;
    QPointer<QWidget> m_progressView;
    std::unique_ptr<Ui::ProgressView> m_progressUi;
    CropMaskView* m_maskView = nullptr;
    QPointer<CropHandleView> m_handleView;
    CropGeometry::ScrollParameters m_scrollParameters;
    bool m_busy = false;
    // The proposal: asked for, being applied, and whether the person has taken over.
    bool m_proposalOpen = false;
    bool m_personTookOver = false;
    // The person placed the frame (drag, keys): nothing proposed moves it again.
    bool m_personFramed = false;
    // The person turned the photo: the frame is proposed again once the turn is done.
    bool m_reproposeAfterTurn = false;
    int m_proposedTurnsLeft = 0;
    std::optional<QRect> m_proposedFrame;
    QPointer<QVariantAnimation> m_selectionAnimation;
};
