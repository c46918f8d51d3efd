// Painting of the output pane from its buffer, and copying its text.
#include "ui/qt/pane_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>

#include "ui/pane/output_pane.h"

namespace {
constexpr int kShownLines = kPaneLines - 1;  // line 0 is still being written
}

PaneView::PaneView(QWidget* parent) : QWidget(parent) {
    // Progress lines and tables line up in a fixed-pitch font.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int PaneView::LineHeight() const { return fontMetrics().height(); }

QStringList PaneView::DrawnLines() const {
    QStringList lines;
    int lineHeight = LineHeight();
    int top = height() - lineHeight;  // top of line 1
    for (int i = 1; i <= kShownLines && top + lineHeight > 0; ++i, top -= lineHeight)
        lines.prepend(QString::fromUtf8(GetOutputLine(i).c_str()));
    return lines;
}

void PaneView::LinesAdded() { update(); }

void PaneView::LastLineChanged() {
    int lineHeight = LineHeight();
    update(0, height() - lineHeight, width(), lineHeight);
}

void PaneView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), Qt::white);
    p.setPen(Qt::black);
    int lineHeight = LineHeight();
    int ascent = fontMetrics().ascent();
    QStringList lines = DrawnLines();
    int top = height() - lineHeight * static_cast<int>(lines.size());
    for (const QString& line : lines) {
        if (top + lineHeight > event->rect().top() && top < event->rect().bottom() + 1)
            p.drawText(2, top + ascent, line);
        top += lineHeight;
    }
}

void PaneView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy all lines"));
    if (menu.exec(event->globalPos()) == copy) {
        QStringList lines;
        for (int i = kShownLines; i >= 1; --i) {
            std::string line = GetOutputLine(i);
            if (!line.empty() || !lines.isEmpty()) lines << QString::fromUtf8(line.c_str());
        }
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}
