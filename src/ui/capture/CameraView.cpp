/*
 * Fills the whole widget with one vertical gradient on each paint, which is what lets
 * WA_OpaquePaintEvent skip Qt's background clearing.
 */
#include "ui/capture/CameraView.h"

#include "ui/kit/Drawing.h"

#include <QPainter>

CameraView::CameraView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Drawing::fillVerticalGradient(painter, QRectF(rect()), Drawing::rgb(250, 250, 247),
                                  Drawing::rgb(211, 211, 207));
}
