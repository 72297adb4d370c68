// Draws the application's own pictures as PNG files at 1x and 2x ("name.png", "name@2x.png"),
// so that they are crisp on every screen without binary files in the repository. With --icons,
// draws the application icon into an icon theme's folders instead (SIZExSIZE/apps/tralucent.png).

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Paints a fixed set of small pictures and writes them as PNG files. Each entry in main's table
// pairs a size in points with a function that draws in those coordinates; main scales the painter,
// so one function serves both the 1x and the 2x file. drawThemeIcons does the same with drawIcon
// alone, from its 64-point square to each theme size. Every picture starts on a transparent image
// with a new painter, so the functions may leave pen, brush and composition mode changed. The
// first file that cannot be written ends the program with 1.
struct Picture {
    const char* name;
    QSize size; // in points
    std::function<void(QPainter&)> draw;
};

QPainterPath roundedRect(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Draws the mark twice: first a dark, slightly wider copy 0.8 points higher, then the white one
// over it, which leaves a dark edge along the top. No brush is set, because a new painter has
// none; with one, the open path would be filled.
void drawCheck(QPainter& p) {
    QPainterPath mark;
    mark.moveTo(3.5, 10.5);
    mark.lineTo(8, 15.5);
    mark.lineTo(16.5, 4.5);
    p.setPen(QPen(QColor(0, 0, 0, 110), 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark.translated(0, -0.8));
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(mark);
}

void drawSave(QPainter& p) {
    // An arrow going down into a tray: "keep this".
    QPainterPath tray;
    tray.moveTo(2.5, 11);
    tray.lineTo(2.5, 17.5);
    tray.lineTo(19.5, 17.5);
    tray.lineTo(19.5, 11);
    QPainterPath arrow;
    arrow.moveTo(9, 2);
    arrow.lineTo(13, 2);
    arrow.lineTo(13, 8);
    arrow.lineTo(16.5, 8);
    arrow.lineTo(11, 14);
    arrow.lineTo(5.5, 8);
    arrow.lineTo(9, 8);
    arrow.closeSubpath();
    // The first pass draws the dark copy 0.8 points higher, the second the white picture over it.
    // The tray is only stroked and the arrow only filled, so pen and brush change places within
    // each pass.
    for (int pass = 0; pass < 2; ++pass) {
        const QColor color = pass == 0 ? QColor(0, 0, 0, 110) : QColor(Qt::white);
        const qreal dy = pass == 0 ? -0.8 : 0;
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tray.translated(0, dy));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(arrow.translated(0, dy));
    }
}

// Shared by the pinhead and the pushpin. The gradient's centre lies up and to the left, where the
// light falls. The far edge of the ball is about 1.5 radii from that centre and the gradient ends
// at 1.3, so the edge there has the full dark colour. Everything is given in parts of the radius
// except the outline, which stays 0.8 wide.
void drawBall(QPainter& p, const QPointF& center, qreal radius) {
    QRadialGradient gloss(center + QPointF(-radius * 0.35, -radius * 0.4), radius * 1.3);
    gloss.setColorAt(0.0, QColor(255, 170, 170));
    gloss.setColorAt(0.35, QColor(225, 30, 30));
    gloss.setColorAt(1.0, QColor(120, 0, 0));
    p.setPen(QPen(QColor(90, 0, 0), 0.8));
    p.setBrush(gloss);
    p.drawEllipse(center, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(center + QPointF(-radius * 0.35, -radius * 0.4), radius * 0.25, radius * 0.18);
}

// The shadow goes first, a little down and to the right, so that the ball covers most of it. It
// reaches to 14.8 of the picture's 15 points, so there is no room for a larger offset.
void drawPinhead(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawEllipse(QPointF(8.3, 8.6), 6.2, 6.2);
    drawBall(p, QPointF(7.5, 7.5), 6.2);
}

void drawPushpin(QPainter& p) {
    // The needle's tip is at (9, 35): the pin point the picture is placed by.
    QLinearGradient steel(QPointF(9, 35), QPointF(20, 16));
    steel.setColorAt(0, QColor(120, 120, 120));
    steel.setColorAt(1, QColor(230, 230, 230));
    p.setPen(QPen(QBrush(steel), 2.0, Qt::SolidLine, Qt::RoundCap));
    // The needle is drawn before the head: its upper end at (19, 17) disappears under the collar,
    // which is centred on (20, 17).
    p.drawLine(QPointF(9, 35), QPointF(19, 17));
    // The head: a collar and a ball, seen a little from the side.
    p.setPen(QPen(QColor(90, 0, 0), 0.8));
    QLinearGradient collar(QPointF(14, 16), QPointF(26, 20));
    collar.setColorAt(0, QColor(240, 60, 60));
    collar.setColorAt(1, QColor(130, 0, 0));
    p.setBrush(collar);
    // The collar is drawn around its own centre and tilted 30 degrees anticlockwise. restore()
    // must come before drawBall, whose centre is given in the picture's own coordinates.
    p.save();
    p.translate(20, 17);
    p.rotate(-30);
    p.drawRoundedRect(QRectF(-7, -2.5, 14, 5), 2.5, 2.5);
    p.restore();
    drawBall(p, QPointF(23.5, 10), 7.5);
}

void drawText(QPainter& p) {
    // A sheet of paper with lines of writing and a folded corner.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    QPainterPath sheet;
    sheet.moveTo(12, 5);
    sheet.lineTo(42, 5);
    sheet.lineTo(54, 17);
    sheet.lineTo(54, 59);
    sheet.lineTo(12, 59);
    sheet.closeSubpath();
    // The same outline moved by 1.5 points serves as the shadow and must be drawn before the
    // paper.
    p.drawPath(sheet.translated(1.5, 1.5));
    QLinearGradient paper(QPointF(0, 5), QPointF(0, 59));
    paper.setColorAt(0, QColor(255, 255, 252));
    paper.setColorAt(1, QColor(228, 228, 222));
    p.setBrush(paper);
    p.setPen(QPen(QColor(150, 150, 145), 1));
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(42, 5);
    fold.lineTo(42, 17);
    fold.lineTo(54, 17);
    fold.closeSubpath();
    p.setBrush(QColor(210, 210, 205));
    p.drawPath(fold);
    p.setPen(QPen(QColor(52, 67, 82), 2.2, Qt::SolidLine, Qt::RoundCap));
    const qreal lengths[] = {22, 32, 28, 34, 30, 18};
    // Six lines, 6 points apart, from y 24 to 54: the first lies below the fold, which ends at 17,
    // and the longest ends at x 51, inside the sheet's right edge at 54.
    for (int line = 0; line < 6; ++line) {
        const qreal y = 24 + line * 6;
        const qreal x = 17 + (line == 0 ? 0 : 0);
        p.drawLine(QPointF(x, y), QPointF(x + lengths[line], y));
    }
}

void drawGeneric(QPainter& p) {
    // A neutral flag: a blue field with a white globe.
    QLinearGradient field(QPointF(0, 0), QPointF(0, 11));
    field.setColorAt(0, QColor(120, 150, 200));
    field.setColorAt(1, QColor(60, 90, 150));
    p.fillRect(QRectF(0, 0, 16, 11), field);
    p.setPen(QPen(Qt::white, 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 5.5), 3.8, 3.8);
    // As high as the circle but narrower, this is the globe's meridian; the line after it, from 8
    // - 3.8 to 8 + 3.8, is its equator.
    p.drawEllipse(QPointF(8, 5.5), 1.6, 3.8);
    p.drawLine(QPointF(4.2, 5.5), QPointF(11.8, 5.5));
}

void drawTabTranslate(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath first = roundedRect(QRectF(2, 3, 17, 12), 3);
    // The tail is a subpath of its own with three points; filling closes it.
    first.moveTo(6, 14);
    first.lineTo(5, 19);
    first.lineTo(11, 14);
    QPainterPath second = roundedRect(QRectF(11, 12, 17, 12), 3);
    second.moveTo(23, 23);
    second.lineTo(25, 28);
    second.lineTo(18, 23);
    p.drawPath(first.simplified());
    // The second bubble is cut out of the first where they overlap.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // This is the second bubble's rectangle grown by 1.5 points on each side (11 - 1.5 = 9.5, 17 +
    // 3 = 20), so a transparent gap stays around it. If the bubble moves, this must move with it.
    // The mode has to go back to SourceOver afterwards, or the second bubble would erase instead
    // of paint.
    p.drawPath(roundedRect(QRectF(9.5, 10.5, 20, 15), 4));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawPath(second.simplified());
}

void drawTabCamera(QPainter& p) {
    QPainterPath body = roundedRect(QRectF(2, 8, 26, 17), 3);
    body.addRoundedRect(QRectF(10, 5, 10, 5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(body.simplified());
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clears a circle of radius 6 and then fills one of radius 4 in it: the lens stands in a
    // transparent ring 2 points wide.
    p.drawEllipse(QPointF(15, 16.5), 6, 6);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawEllipse(QPointF(15, 16.5), 4, 4);
}

void drawTabAlbums(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(6, 4, 22, 17));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Erases most of the picture behind, leaving a strip 3.5 points high at its top and one 2
    // points wide at its right. The cleared area reaches beyond the front frame there, so a gap
    // separates the two.
    p.drawRect(QRectF(3, 7.5, 23, 19.5));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath frame;
    frame.addRect(QRectF(2, 9, 21, 17));
    frame.addRect(QRectF(4.5, 11.5, 16, 12));
    // With the odd-even rule the inner rectangle becomes a hole, which leaves a border 2.5 points
    // wide on all sides. The hills stand on the hole's lower edge at 23.5.
    frame.setFillRule(Qt::OddEvenFill);
    p.drawPath(frame);
    QPainterPath hills;
    hills.moveTo(4.5, 23.5);
    hills.lineTo(10, 16);
    hills.lineTo(14, 20);
    hills.lineTo(16.5, 17.5);
    hills.lineTo(20.5, 23.5);
    hills.closeSubpath();
    p.drawPath(hills);
    p.drawEllipse(QPointF(17, 14.5), 1.6, 1.6);
}

void drawTabArchive(QPainter& p) {
    // A filing drawer.
    QPainterPath box;
    box.addRoundedRect(QRectF(3, 4, 24, 8), 1.5, 1.5);
    box.addRoundedRect(QRectF(4, 13, 22, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(box);
    // Cuts the handle out of the lower drawer. It comes last, so the mode need not be set back.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawRoundedRect(QRectF(11, 16, 8, 3), 1.5, 1.5);
}

void drawSwap(QPainter& p) {
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 8), QPointF(19, 8));
    p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(19.5, 8), QPointF(15, 12)}));
    // The second arrow is the first turned by half a turn about the centre (12, 12): (4, 8)
    // becomes (20, 16). Change both together to keep the picture symmetrical.
    p.drawLine(QPointF(20, 16), QPointF(5, 16));
    p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(4.5, 16), QPointF(9, 20)}));
}

void drawClear(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(QPointF(9.5, 9.5), 8.5, 8.5);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    // The cross reaches 3.3 points each way from the disc's centre at 9.5.
    p.drawLine(QPointF(6.2, 6.2), QPointF(12.8, 12.8));
    p.drawLine(QPointF(12.8, 6.2), QPointF(6.2, 12.8));
}

void drawInfo(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(11, 11), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawEllipse(QPointF(11, 6.8), 1.6, 1.6);
    p.drawRoundedRect(QRectF(9.7, 9.5, 2.6, 7.5), 1, 1);
}

void drawCopy(QPainter& p) {
    // Two sheets, one over the other: "copy".
    p.setPen(QPen(QColor(90, 90, 90), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3, 11, 13), 2, 2);
    // The front sheet is filled so that it hides the outline of the one behind it; the sheet
    // behind has no filling and stays transparent.
    p.setBrush(QColor(250, 250, 247));
    p.drawRoundedRect(QRectF(8, 7, 11, 13), 2, 2);
}

void drawIcon(QPainter& p) {
    QLinearGradient back(QPointF(0, 0), QPointF(0, 64));
    back.setColorAt(0, QColor(85, 95, 109));
    back.setColorAt(1, QColor(32, 43, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // A lens over a sheet of writing: text seen and translated.
    p.setBrush(QColor(250, 250, 247));
    p.drawRoundedRect(QRectF(12, 12, 30, 38), 3, 3);
    p.setPen(QPen(QColor(96, 96, 90), 2.4, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 5; ++line)
        p.drawLine(QPointF(17, 20 + line * 6), QPointF(line % 2 ? 33 : 37, 20 + line * 6));
    p.setPen(QPen(QColor(255, 200, 60), 4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts 9.9 points from the lens's centre, just inside its radius of 10, and is
    // drawn first so that the ring covers its end.
    p.drawLine(QPointF(45, 45), QPointF(54, 54));
    p.setPen(QPen(Qt::white, 3.2));
    // Mostly transparent, so that the writing shows through the glass.
    p.setBrush(QColor(120, 180, 255, 90));
    p.drawEllipse(QPointF(38, 38), 10, 10);
}

// The icon at every size an icon theme looks up, each drawn at that size rather than scaled.
int drawThemeIcons(const QDir& theme) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // Both markers take the same number: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // drawIcon works in a square of 64 points, so size 16 scales by 0.25. Dividing by 64.0
        // matters: in integers every size below 64 would give 0.
        painter.scale(size / 64.0, size / 64.0);
        drawIcon(painter);
        painter.end();
        const QString path = theme.filePath(folder + QStringLiteral("/tralucent.png"));
        // mkpath also succeeds when the folder exists already, so icons can be drawn again into
        // the same theme. If it fails, the save is not tried.
        if (!QDir().mkpath(theme.filePath(folder)) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argc is checked first, so argv[1] is read only when it is there.
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY | --icons THEME_DIRECTORY\n", argv[0]);
        return 2;
    }
    QGuiApplication application(argc, argv);
    if (icons)
        return drawThemeIcons(QDir(QString::fromLocal8Bit(argv[2])));
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // The result is not looked at here: a folder that could not be made shows up as a failed save
    // below.
    QDir().mkpath(output.path());
    // Each size is the whole canvas in points, and what a function draws outside it is cut off. A
    // size must therefore change together with the coordinates in its function.
    const std::vector<Picture> pictures = {
        {"check", {20, 20}, drawCheck},
        {"save", {22, 20}, drawSave},
        {"pinhead", {15, 15}, drawPinhead},
        {"pushpin", {32, 40}, drawPushpin},
        {"text", {64, 64}, drawText},
        {"generic", {16, 11}, drawGeneric},
        {"tab-translate", {30, 30}, drawTabTranslate},
        {"tab-camera", {30, 30}, drawTabCamera},
        {"tab-albums", {30, 30}, drawTabAlbums},
        {"tab-archive", {30, 30}, drawTabArchive},
        {"swap", {24, 24}, drawSwap},
        {"clear", {19, 19}, drawClear},
        {"info", {22, 22}, drawInfo},
        {"copy", {22, 22}, drawCopy},
        {"tralucent", {64, 64}, drawIcon},
    };
    for (const Picture& picture : pictures) {
        for (int scale : {1, 2}) {
            QImage image(picture.size * scale, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, and the drawing functions leave much of the
            // canvas untouched.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The image has scale times the points each way and the painter is scaled to match:
            // "check" is 20 x 20 pixels at 1x and 40 x 40 at 2x, with curves drawn afresh and not
            // enlarged.
            painter.scale(scale, scale);
            picture.draw(painter);
            // Painting has to end before the image is saved.
            painter.end();
            const QString name = QString::fromLatin1(picture.name) +
                                 (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            if (!image.save(output.filePath(name), "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(output.filePath(name)));
                return 1;
            }
        }
    }
    return 0;
}
