// The main window: the output pane, the menus with their command identifiers, the accelerators, the
// tray icon and its popup, message boxes and dialogs centred on the window, and the hooks through
// which the core reaches all of these from any thread. Everything here runs on the GUI thread unless
// a function says otherwise.
#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QDialog;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// Command identifiers of the menus and accelerators.
enum CommandId {
    CmdUserInfo = 32771,
    CmdStatus = 32772,
    CmdContinue = 32773,
    CmdStop = 32774,
    CmdNoIconAlias = 32775,
    CmdPreferences = 32776,
    CmdTrayIcon = 32777,
    CmdNoIcon = 32778,
    CmdNew = 32780,
    CmdExit = 32781,
    CmdPriority = 32782,
    CmdAvl = 32786,
    CmdComputeSum = 32787,
    CmdQuarn = 32788,
    CmdAbout = 32789,
    CmdNormalInstall = 32791,
    CmdServiceInstall = 32792,
    CmdUninstall = 32793,
    CmdVelto = 32794,
    CmdHuntlink = 32799,
    CmdMorpion = 32800,
    CmdFast = 32801,
    CmdHelpTopics = 57667,
    CmdContextHelp = 57669,
};

constexpr const char* kProgramTitle = "Powerhunt 4.0";

// Creates the main window (not shown), its menus, accelerators and pane, and installs the hooks and
// the pane listener. One window per process.
QMainWindow* CreateMainWindow();
// A second copy's window, never shown: removed, nothing stored.
void DiscardMainWindow();
// The main window, or nullptr before it exists and after the shutdown forgot it.
QMainWindow* MainWindow();

// Runs a command as the menus and accelerators do.
void RunCommand(int id);
// An accelerator: does nothing when its menu item is present and greyed.
void RunAccelerator(int id);
// The main menu's item that carries `id` now, or nullptr (the Continue item changes its id).
QAction* FindMenuAction(int id);
// The tray popup, as fresh from the resource: three submenus, no check marks, nothing greyed.
QMenu* BuildTrayMenu(QWidget* parent);

// Menu state 0 idle, 1 running, 2 stopping.
void ApplyMenuState(int state);
// The check marks of "&Tray Icon" and "&No Icon" from the two settings.
void SetIconChecks();
// "&Uninstall" and the install check marks from the start-at-boot state.
void UpdateInstallMenu();
// "&Enter Huntlink" greyed while "DIALUP" is 0.
void UpdateHuntlinkItem();

// The tray icon: add, modify or delete (TrayAction), with the tip cut to 63 characters.
void UpdateTrayIconNow(int action, const char* tip);
// The tray icon, or nullptr when there is none.
QSystemTrayIcon* TrayIcon();
// Whether the desktop has a tray; tests put their own answer here.
extern bool (*TrayAvailable)();
// Shows or hides the window as a double click on the tray icon does.
void ToggleMainWindow();
// Shows the window normally and brings it to the front (a second copy asks for this).
void RaiseMainWindow();

// Gives a dialog or message box of fixed size a title bar with a close button only.
void SetFixedDialogFlags(QWidget* dialog);
// Where a window of `size` goes so that it is centred on `main` (division toward zero).
QPoint CentredPosition(const QRect& main, const QSize& size);
// Runs a dialog modally, centred on the main window; returns its result.
int ShowDialog(QDialog* dialog);
// A message box (icon 0 information, 1 warning, 2 error), centred on the main window.
void ShowMessageNow(const char* text, const char* caption, int icon);

// The end of the program: stops the computation, stores the placement, removes the tray icon,
// forgets the window and waits for every background thread. Runs once; later calls return at once.
void ShutdownProgram();
// Stores the window's normal rectangle as "Left", "Top", "Right" and "Bottom".
void StoreWindowPlacement();
