// Morpion solitaire: board rules, pointer modes, moves and the painted game window.
#include "ui/qt/morpion.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/run_state.h"
#include "ui/qt/icons.h"

MorpionBoardState MorpionBoard;

namespace {

int Index(int x, int y) { return x * kMorpionSize + y; }
bool OnBoard(int x, int y) { return x >= 0 && x < kMorpionSize && y >= 0 && y < kMorpionSize; }
int Sign(int v) { return (v > 0) - (v < 0); }

// Colours of the board: background, drawn lines, lines that can be drawn, and the occupied points,
// which are light filled dots so that they stand out from every line that runs through them.
const QColor kBackground(0x40, 0x40, 0x40);
const QColor kLineColour(0x14, 0x78, 0xC8);
const QColor kDrawableColour(0xDC, 0xC8, 0x28);
const QColor kPointColour(0xF0, 0xF0, 0xF0);

// The pointer mark of the hover point: four strokes, five pixels each, centred on the point.
void DrawCross(QPainter& p, int px, int py) {
    p.drawLine(px - 2, py - 2, px + 2, py + 2);
    p.drawLine(px - 2, py + 2, px + 2, py - 2);
    p.drawLine(px, py - 2, px, py + 2);
    p.drawLine(px - 2, py, px + 2, py);
}

// The drawn lines. A line marks its five points with its direction and the opposite one, and two
// lines of one direction never share a point, so the marked points of a row form runs whose every
// fifth point ends a line: joining the points of each run in blocks of five redraws exactly the
// lines, also where two of them lie end to end.
template <typename At>
void DrawMadeLines(QPainter& p, At at) {
    for (int d = 0; d < 4; ++d) {
        int dx = kMorpionDx[d], dy = kMorpionDy[d];
        for (int x = 0; x < kMorpionSize; ++x) {
            for (int y = 0; y < kMorpionSize; ++y) {
                bool marked = MorpionBoard.marks[Index(x, y)] >> d & 1;
                bool runStart =
                    !OnBoard(x - dx, y - dy) || !(MorpionBoard.marks[Index(x - dx, y - dy)] >> d & 1);
                if (!marked || !runStart) continue;
                int k = 0;
                for (int cx = x, cy = y;
                     OnBoard(cx + dx, cy + dy) && (MorpionBoard.marks[Index(cx + dx, cy + dy)] >> d & 1);
                     cx += dx, cy += dy, ++k) {
                    if (k % 5 != 4) p.drawLine(at(cx, cy), at(cx + dx, cy + dy));
                }
            }
        }
    }
}

// The board: the grid of points in the whole of its area, the pointer and the mouse gestures.
class MorpionBoardWidget : public QWidget {
public:
    explicit MorpionBoardWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("board"));
        setAttribute(Qt::WA_OpaquePaintEvent);  // the whole area is painted: no background erase
        setMouseTracking(true);
        setMinimumSize(kMorpionSize * 10, kMorpionSize * 10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    std::function<void()> changed;  // the hint below the board follows the mode

protected:
    void paintEvent(QPaintEvent*) override { Paint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        QPoint at = event->position().toPoint();
        if (MorpionMouseMove(at.x(), at.y(), (event->buttons() & Qt::LeftButton) != 0, width(), height()))
            Changed();
    }
    void mousePressEvent(QMouseEvent* event) override {
        QPoint at = event->position().toPoint();
        bool change = event->button() == Qt::LeftButton ? MorpionButtonDown(at.x(), at.y(), width(), height())
                                                        : MorpionLetGo();
        if (change) Changed();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && MorpionButtonUp()) Changed();
    }

private:
    void Changed() {
        repaint();
        if (changed) changed();
    }

    void Paint() {
        if (ShuttingDown.load() || GamePainting.load()) return;
        GamePainting.store(1);
        int cellW = width() / kMorpionSize, cellH = height() / kMorpionSize;
        QPixmap bitmap(size());
        bitmap.fill(kBackground);
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing, false);
        auto at = [&](int x, int y) { return QPoint(x * cellW, y * cellH); };
        p.setPen(QPen(kDrawableColour, 1));
        int count = 0;
        for (int x = 0; x < kMorpionSize; ++x) {
            for (int y = 0; y < kMorpionSize; ++y) {
                for (int d = 0; d < 4; ++d) {
                    if (!CanDrawLine(x, y, d)) continue;
                    p.drawLine(at(x, y), at(x + 4 * kMorpionDx[d], y + 4 * kMorpionDy[d]));
                    ++count;
                }
            }
        }
        p.setPen(QPen(kLineColour, 2));
        DrawMadeLines(p, at);
        // Dots last, so that no line covers them.
        int radius = std::max(2, std::min(cellW, cellH) / 5);
        p.setPen(Qt::NoPen);
        p.setBrush(kPointColour);
        for (int x = 0; x < kMorpionSize; ++x)
            for (int y = 0; y < kMorpionSize; ++y)
                if (MorpionOccupied(x, y)) p.drawEllipse(at(x, y), radius, radius);
        p.setBrush(Qt::NoBrush);
        if (MorpionBoard.mode >= 1 && MorpionBoard.mode <= 3) {
            QPoint hover = at(MorpionBoard.hoverX, MorpionBoard.hoverY);
            p.setPen(QPen(Qt::white, 1));
            DrawCross(p, hover.x(), hover.y());
            if (MorpionBoard.mode >= 2) {
                // The chosen anchor: a ring around it, and the previewed line.
                p.setPen(QPen(Qt::white, 2));
                p.drawEllipse(hover, radius + 3, radius + 3);
                if (MorpionBoard.mode == 3) p.drawLine(hover, at(MorpionBoard.previewX, MorpionBoard.previewY));
            }
        }
        p.end();
        window()->setWindowTitle(QString::fromLatin1(MorpionTitle(count).c_str()));
        QPainter painter(this);
        painter.drawPixmap(0, 0, bitmap);
        painter.end();
        GamePainting.store(0);
    }
};

// The game window: the board, and below it a line that says how to play at each step.
class MorpionWidget : public QWidget {
public:
    MorpionWidget() {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Morpion"));
        setWindowIcon(MorpionIcon());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        board = new MorpionBoardWidget(this);
        hint = new QLabel(this);
        hint->setObjectName(QStringLiteral("hint"));
        hint->setWordWrap(true);
        hint->setMargin(6);
        // Room for the longest hint, so that the board keeps its size while the hint changes.
        hint->setMinimumHeight(3 * hint->fontMetrics().lineSpacing() + 2 * hint->margin());
        layout->addWidget(board, 1);
        layout->addWidget(hint);
        board->changed = [this] { ShowHint(); };
        ShowHint();
        resize(420, 480);
    }
    MorpionBoardWidget* board;

    void ShowHint() { hint->setText(QString::fromLatin1(MorpionHint().c_str())); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && MorpionLetGo()) {
            board->repaint();
            ShowHint();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QLabel* hint;
};

QPointer<MorpionWidget> gameWindow;

// The starting cross: x values per row y.
struct CrossRow {
    int y;
    int xs[8];
    int count;
};
const CrossRow kCross[] = {
    {5, {8, 9, 10, 11}, 4},
    {6, {8, 11}, 2},
    {7, {8, 11}, 2},
    {8, {5, 6, 7, 8, 11, 12, 13, 14}, 8},
    {9, {5, 14}, 2},
    {10, {5, 14}, 2},
    {11, {5, 6, 7, 8, 11, 12, 13, 14}, 8},
    {12, {8, 11}, 2},
    {13, {8, 11}, 2},
    {14, {8, 9, 10, 11}, 4},
};

}  // namespace

void ResetMorpion() {
    std::memset(&MorpionBoard, 0, sizeof MorpionBoard);
    for (const CrossRow& row : kCross)
        for (int i = 0; i < row.count; ++i) MorpionBoard.occupied[Index(row.xs[i], row.y)] = 1;
}

bool MorpionOccupied(int x, int y) { return OnBoard(x, y) && MorpionBoard.occupied[Index(x, y)] != 0; }

bool CanDrawLine(int x, int y, int d) {
    if (d < 0 || d > 7) return false;
    int taken = 0;
    for (int k = 0; k < 5; ++k) {
        int px = x + k * kMorpionDx[d], py = y + k * kMorpionDy[d];
        if (!OnBoard(px, py) || (MorpionBoard.marks[Index(px, py)] >> d & 1)) return false;
        taken += MorpionBoard.occupied[Index(px, py)] != 0;
    }
    return taken >= 4;
}

int CountDrawableLines() {
    int count = 0;
    for (int x = 0; x < kMorpionSize; ++x)
        for (int y = 0; y < kMorpionSize; ++y)
            for (int d = 0; d < 4; ++d) count += CanDrawLine(x, y, d);
    return count;
}

bool MakeMorpionMove(int x, int y, int d) {
    if (!CanDrawLine(x, y, d)) return false;
    int back = (d + 4) % 8;
    for (int k = 0; k < 5; ++k) {
        int i = Index(x + k * kMorpionDx[d], y + k * kMorpionDy[d]);
        MorpionBoard.occupied[i] = 1;
        // Both senses: the same five points seen from the other end are the same line.
        MorpionBoard.marks[i] |= static_cast<uint8_t>(1u << d | 1u << back);
    }
    ++MorpionBoard.score;
    return true;
}

namespace {

// The board point nearest to the pointer; off the board (-1) when a cell is smaller than a pixel.
void PointerPoint(int px, int py, int width, int height, int* x, int* y) {
    int cellW = width / kMorpionSize, cellH = height / kMorpionSize;
    *x = -1;
    *y = -1;
    if (cellW <= 0 || cellH <= 0) return;
    if (px + cellW / 2 >= 0) *x = (px + cellW / 2) / cellW;
    if (py + cellH / 2 >= 0) *y = (py + cellH / 2) / cellH;
}

bool AnyLineFrom(int x, int y) {
    for (int d = 0; d < 8; ++d)
        if (CanDrawLine(x, y, d)) return true;
    return false;
}

// The direction from the anchor towards (x, y), when a line can be drawn from the anchor along it;
// -1 otherwise.
int DrawableDirectionTo(int x, int y) {
    const MorpionBoardState& b = MorpionBoard;
    int sx = Sign(x - b.hoverX), sy = Sign(y - b.hoverY);
    for (int d = 0; d < 8; ++d)
        if (kMorpionDx[d] == sx && kMorpionDy[d] == sy) return CanDrawLine(b.hoverX, b.hoverY, d) ? d : -1;
    return -1;
}

void Preview(int d) {
    MorpionBoardState& b = MorpionBoard;
    b.mode = 3;
    // The preview covers the five points the line would take.
    b.previewX = b.hoverX + 4 * kMorpionDx[d];
    b.previewY = b.hoverY + 4 * kMorpionDy[d];
}

}  // namespace

bool MorpionMouseMove(int px, int py, bool buttonHeld, int width, int height) {
    MorpionBoardState& b = MorpionBoard;
    int oldX = b.hoverX, oldY = b.hoverY, oldMode = b.mode;
    int x, y;
    PointerPoint(px, py, width, height, &x, &y);
    bool on = OnBoard(x, y);
    if (b.mode <= 1) {
        if (on) {
            b.mode = 1;
            b.hoverX = x;
            b.hoverY = y;
            if (buttonHeld && AnyLineFrom(x, y)) b.mode = 2;
        } else {
            b.mode = 0;
        }
    } else {
        b.mode = 2;
        if (on) {
            // Held or not: dragging along a line previews it as moving there after a click does.
            int d = DrawableDirectionTo(x, y);
            if (d >= 0) Preview(d);
        } else if (!buttonHeld) {
            b.mode = 0;
        }
    }
    return b.hoverX != oldX || b.hoverY != oldY || b.mode != oldMode;
}

bool MorpionButtonDown(int px, int py, int width, int height) {
    MorpionBoardState& b = MorpionBoard;
    int oldX = b.hoverX, oldY = b.hoverY, oldMode = b.mode;
    int x, y;
    PointerPoint(px, py, width, height, &x, &y);
    if (!OnBoard(x, y)) return false;
    if (b.mode >= 2 && x == b.hoverX && y == b.hoverY) {
        b.mode = 1;  // the anchor again: let go of it
    } else if (b.mode >= 2 && DrawableDirectionTo(x, y) >= 0) {
        Preview(DrawableDirectionTo(x, y));  // the second click: drawn when the button is released
    } else {
        // A point from which a line starts becomes the anchor; any other point lets go.
        b.hoverX = x;
        b.hoverY = y;
        b.mode = AnyLineFrom(x, y) ? 2 : 1;
    }
    return b.hoverX != oldX || b.hoverY != oldY || b.mode != oldMode;
}

bool MorpionLetGo() {
    if (MorpionBoard.mode < 2) return false;
    MorpionBoard.mode = 1;
    return true;
}

bool MorpionButtonUp() {
    MorpionBoardState& b = MorpionBoard;
    if (b.mode != 3) return false;
    int sx = Sign(b.previewX - b.hoverX), sy = Sign(b.previewY - b.hoverY);
    for (int d = 0; d < 8; ++d) {
        if (kMorpionDx[d] != sx || kMorpionDy[d] != sy) continue;
        if (!MakeMorpionMove(b.hoverX, b.hoverY, d)) return false;
        b.mode = 1;
        return true;
    }
    return false;
}

std::string MorpionHint() {
    if (CountDrawableLines() == 0) return "No line can be drawn any more: the game is over.";
    switch (MorpionBoard.mode) {
        case 2:
            return "Now click the other end of a yellow line that starts at the ringed point, or drag "
                   "along it. Click the point again, right-click or press Esc to let go.";
        case 3:
            return "Click or release the button to draw the white line. Right-click or Esc lets go.";
        default:
            return "Draw a line through five points: click a point where a yellow line starts, then "
                   "click its other end (or drag along the line). Each line scores one.";
    }
}

std::string MorpionTitle(int count) {
    char title[128];
    MorpionBoard.finished = count == 0;
    if (MorpionBoard.finished)
        std::snprintf(title, sizeof title, "Finished: (Score= %d  Moves= %d)", MorpionBoard.score, count);
    else
        std::snprintf(title, sizeof title, "Morpion: Score= %d  Moves= %d Pos=%d,%d", MorpionBoard.score,
                      count, MorpionBoard.hoverX, MorpionBoard.hoverY);
    return title;
}

QWidget* OpenMorpionWindow() {
    if (!gameWindow) gameWindow = new MorpionWidget;
    MorpionBoard.mode = 0;
    gameWindow->showNormal();
    gameWindow->raise();
    gameWindow->activateWindow();
    return gameWindow;
}

QWidget* MorpionWindow() { return gameWindow; }

QWidget* MorpionBoardView() { return gameWindow ? gameWindow->board : nullptr; }

void CloseMorpionWindow() {
    // Painting runs on this thread and sets and clears its flag within one paint, so once the window
    // is gone no repaint is in progress; the shutdown's thread wait also checks the flag.
    if (gameWindow) delete gameWindow.data();
}
