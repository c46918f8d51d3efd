// The Morpion solitaire game: the board (module state, no toolkit in its rules), the pointer modes,
// the moves, and the game window that paints them. Everything runs on the GUI thread.
#pragma once
#include <cstdint>
#include <string>

constexpr int kMorpionSize = 20;

struct MorpionBoardState {
    uint8_t occupied[kMorpionSize * kMorpionSize];  // index x * 20 + y
    uint8_t marks[kMorpionSize * kMorpionSize];     // bit d: a drawn line runs through the point along d
    int32_t score;
    bool finished;
    int32_t mode;            // 0 idle, 1 hover, 2 anchor chosen, 3 preview
    int32_t hoverX, hoverY;  // the anchor in modes 2 and 3
    int32_t previewX, previewY;
};
extern MorpionBoardState MorpionBoard;

constexpr int kMorpionDx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kMorpionDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Clears the board and places the 36-point starting cross; once at program start.
void ResetMorpion();
bool MorpionOccupied(int x, int y);
// Five points from (x, y) along d on the board, none marked with d, at least four occupied.
bool CanDrawLine(int x, int y, int d);
// The lines that can be drawn next, each counted once (directions 0 … 3).
int CountDrawableLines();
// Draws the line from (x, y) along d when it can be drawn: the missing point becomes occupied, the
// five points are marked in both senses of the line, the score rises by one. False when refused.
bool MakeMorpionMove(int x, int y, int d);

// The pointer moved to (px, py) in a client area of the given size; true when the hover point or the
// mode changed (the window repaints).
bool MorpionMouseMove(int px, int py, bool buttonHeld, int width, int height);
// The left button went down at (px, py). With no anchor, a point from which a line can be drawn
// becomes the anchor. With one: the anchor itself lets go of it, a point in a direction where a line
// can be drawn previews that line (drawn on release), any other point is taken as a fresh start.
// True when the hover point or the mode changed. So both a click on the anchor and then on the end
// point, and a drag from the anchor along the line, draw it.
bool MorpionButtonDown(int px, int py, int width, int height);
// The button was released at the pointer: in preview mode the previewed line is drawn. True when a
// line was drawn.
bool MorpionButtonUp();
// Lets go of the anchor (right button, Esc); true when there was one.
bool MorpionLetGo();
// What the player can do next, shown below the board.
std::string MorpionHint();

// The window title for the current board and a count of drawable lines; sets `finished`.
std::string MorpionTitle(int count);

// The game window: created by the first OpenMorpionWindow, shown and raised by every call.
class QWidget;
QWidget* OpenMorpionWindow();
QWidget* MorpionWindow();  // nullptr while closed
// The board inside the game window (its whole area is the 20 × 20 grid); nullptr while closed.
QWidget* MorpionBoardView();
// Closes the window (the main window's close does this) and returns when no repaint is running.
void CloseMorpionWindow();
