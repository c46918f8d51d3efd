// Icons painted with QPainter at the sizes a tray and a title bar ask for, so no image files ship.
#include "ui/qt/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A rounded tile with a sigma (a sum of powers) and a small superscript k; busy adds a bright ring.
QPixmap SumPicture(int size, bool busy) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    double s = size / 32.0;
    QColor tile = busy ? QColor(0xE0, 0x70, 0x10) : QColor(0x50, 0x60, 0x70);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 6 * s, 6 * s);
    QPen pen(Qt::white, 3 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath sigma;
    sigma.moveTo(21 * s, 8 * s);
    sigma.lineTo(8 * s, 8 * s);
    sigma.lineTo(15 * s, 16 * s);
    sigma.lineTo(8 * s, 24 * s);
    sigma.lineTo(21 * s, 24 * s);
    p.drawPath(sigma);
    // The exponent: a small "k" at the upper right.
    p.setPen(QPen(Qt::white, 2 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24 * s, 5 * s), QPointF(24 * s, 13 * s));
    p.drawLine(QPointF(24 * s, 10 * s), QPointF(28 * s, 6 * s));
    p.drawLine(QPointF(25 * s, 9.5 * s), QPointF(28 * s, 13 * s));
    if (busy) {
        p.setPen(QPen(QColor(0xFF, 0xE0, 0x40), 2 * s));
        p.drawEllipse(QPointF(25 * s, 25 * s), 4 * s, 4 * s);
        p.drawLine(QPointF(25 * s, 25 * s), QPointF(25 * s, 22 * s));
        p.drawLine(QPointF(25 * s, 25 * s), QPointF(27 * s, 25 * s));
    }
    return pixmap;
}

// Points of a cross in the game's colours with one drawn line through them.
QPixmap MorpionPicture(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    double s = size / 32.0;
    p.setPen(QPen(QColor(0x14, 0x78, 0xC8), 2 * s));
    for (int i = 0; i < 5; ++i) {
        QPointF c((4 + 6 * i) * s, 16 * s), d(16 * s, (4 + 6 * i) * s);
        p.drawLine(c + QPointF(-1.5 * s, -1.5 * s), c + QPointF(1.5 * s, 1.5 * s));
        p.drawLine(c + QPointF(-1.5 * s, 1.5 * s), c + QPointF(1.5 * s, -1.5 * s));
        p.drawLine(d + QPointF(-1.5 * s, -1.5 * s), d + QPointF(1.5 * s, 1.5 * s));
        p.drawLine(d + QPointF(-1.5 * s, 1.5 * s), d + QPointF(1.5 * s, -1.5 * s));
    }
    p.setPen(QPen(QColor(0xDC, 0xC8, 0x28), 2 * s));
    p.drawLine(QPointF(4 * s, 28 * s), QPointF(28 * s, 4 * s));
    return pixmap;
}

QIcon Build(QPixmap (*draw)(int, bool), bool busy) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(draw(size, busy));
    return icon;
}

QPixmap MorpionAt(int size, bool) { return MorpionPicture(size); }

}  // namespace

QIcon BusyIcon() {
    static const QIcon icon = Build(SumPicture, true);
    return icon;
}

QIcon IdleIcon() {
    static const QIcon icon = Build(SumPicture, false);
    return icon;
}

QIcon MorpionIcon() {
    static const QIcon icon = Build(MorpionAt, false);
    return icon;
}
