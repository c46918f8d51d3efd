// The program's pictures, drawn here: the busy and idle tray icons (also the window's icon) and the
// game window's icon.
#pragma once
#include <QIcon>

QIcon BusyIcon();
QIcon IdleIcon();
QIcon MorpionIcon();
