#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <memory>

class Image;

// A picture drawn as a photo pinned to a board: fitted into the view, slightly tilted, with a
// shadow, a white outline and a pin at the middle of its top edge. The board itself is the
// parent's background: this view paints only the photo and the pin.
class PinnedImageView : public QWidget {
    Q_OBJECT
public:
    explicit PinnedImageView(QWidget* parent = nullptr);

    // The picture to show (displayed upright, by its orientation), or none.
    void setImage(std::shared_ptr<Image> image);
    std::shared_ptr<Image> image() const { return m_image; }

    // Shows pixels that are already upright (a thumbnail, a pasted picture); image() is none.
    void setPicture(const QImage& picture);
    // The upright pixels drawn, whichever way they were given.
    const QImage& picture() const { return m_picture; }

    // The pin; the "pushpin" picture unless set.
    void setPinImage(const QPixmap& pin);
    QPixmap pinImage() const { return m_pin; }

    QSize sizeHint() const override { return QSize(320, 167); }

    // The drawing this view shows for the upright picture at that size, on a transparent ground:
    // what a list row paints too. The pin is the "pushpin" picture when none is given.
    static QPixmap drawing(const QImage& picture, const QSize& size, qreal ratio,
                           const QPixmap& pin = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void drawPinnedPicture(QPainter& painter, const QRectF& area, const QImage& picture,
                                  const QPixmap& pin);
    void invalidate();

    std::shared_ptr<Image> m_image;
    QImage m_picture;
    QPixmap m_pin;
    // The drawing is kept until the picture or the size changes: the shadow costs a blur.
    QPixmap m_cache;
};
