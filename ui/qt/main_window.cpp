// The main window and everything that reaches it: menus and commands, accelerators, tray icon,
// centring, and the hooks and pane listener whose calls come from any thread and are posted here.
#include "ui/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <string>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "ui/commands/settings_dialogs.h"
#include "ui/commands/start_at_boot.h"
#include "ui/pane/output_pane.h"
#include "ui/qt/dialogs.h"
#include "ui/qt/gui_post.h"
#include "ui/qt/icons.h"
#include "ui/qt/morpion.h"
#include "ui/qt/pane_view.h"

bool (*TrayAvailable)() = QSystemTrayIcon::isSystemTrayAvailable;

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

class MainWindowWidget;
MainWindowWidget* mainWindow = nullptr;  // GUI thread only
PaneView* pane = nullptr;
QPointer<QSystemTrayIcon> trayIcon;
QPointer<QMenu> trayMenu;
int menuState = 0;
bool shutdownDone = false;

void CentreWhenShown(QWidget* widget);

// Coalesced notifications: a burst of printing posts one event, never a queue that grows.
std::atomic<bool> repaintPending{false};
std::atomic<bool> stripPending{false};
std::atomic<bool> titlePending{false};
std::mutex titleLock;  // guards latestTitle
std::string latestTitle;

void PaneLinesAdded(const char* const*, int) {
    if (repaintPending.exchange(true)) return;
    PostToGui([] {
        repaintPending = false;
        if (pane) pane->LinesAdded();
    });
}

void PaneLastLineChanged(const char*) {
    if (stripPending.exchange(true)) return;
    PostToGui([] {
        stripPending = false;
        if (pane) pane->LastLineChanged();
    });
}

void ApplyTitle() {
    titlePending = false;
    std::string title;
    {
        std::lock_guard<std::mutex> guard(titleLock);
        title = latestTitle;
    }
    if (!mainWindow || ShuttingDown.load()) return;
    MainWindow()->setWindowTitle(Text(title.c_str()));
    UpdateTrayIconNow(TrayModify, title.c_str());
}

void PaneTitleChanged(const char* title) {
    {
        std::lock_guard<std::mutex> guard(titleLock);
        latestTitle = title;
    }
    if (OnGuiThread())
        ApplyTitle();
    else if (!titlePending.exchange(true))
        PostToGui(ApplyTitle);
}

const PaneListener kListener{PaneLinesAdded, PaneLastLineChanged, PaneTitleChanged};

void MenuStateFromAnyThread(int state) {
    RunOnGui([state] { ApplyMenuState(state); });
}

void TrayFromAnyThread(int action, const char* tip) {
    std::string copy = tip ? tip : "";
    RunOnGui([action, copy] { UpdateTrayIconNow(action, copy.c_str()); });
}

void MessageFromAnyThread(const char* text, const char* caption, int icon) {
    std::string t = text, c = caption;
    if (OnGuiThread()) {
        ShowMessageNow(t.c_str(), c.c_str(), icon);
        return;
    }
    // A background thread never waits for the user: the box opens on the GUI thread on its own.
    PostToGui([t, c, icon] {
        if (!mainWindow || ShuttingDown.load()) return;
        auto* box = new QMessageBox(icon == MessageError     ? QMessageBox::Critical
                                    : icon == MessageWarning ? QMessageBox::Warning
                                                             : QMessageBox::Information,
                                    Text(c.c_str()), Text(t.c_str()), QMessageBox::Ok, MainWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        SetFixedDialogFlags(box);
        CentreWhenShown(box);
        box->show();
    });
}

// Centres a dialog or message box on the main window when it first shows. A message box takes its
// size (wrapping its text) in its own show handling, so the box gets the show event first and is
// moved after it, with the size it is shown at, before the desktop maps it.
class CentringFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        watched->removeEventFilter(this);
        deleteLater();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        QCoreApplication::sendEvent(widget, event);
        QWidget* main = MainWindow();
        if (main && widget != main && main->isVisible() && !main->isMinimized())
            widget->move(CentredPosition(main->frameGeometry(), widget->frameGeometry().size()));
        return true;  // delivered above
    }
};

void CentreWhenShown(QWidget* widget) { widget->installEventFilter(new CentringFilter(widget)); }

struct MenuItem {
    int id;  // 0: separator
    const char* text;
};

const MenuItem kTestItems[] = {
    {CmdHuntlink, "&Enter Huntlink\tCtrl+E"},
    {CmdNew, "&New\tCtrl+N"},
    {CmdAvl, "&Compute with AVL\tCtrl+C"},
    {CmdComputeSum, "Co&mpute Sum\tCtrl+M"},
    {CmdQuarn, "Qu&arn search\tCtrl+H"},
    {CmdVelto, "&Velto search\tCtrl+R"},
    {CmdFast, "&Fast Computation\tCtrl+F"},
    {0, nullptr},
    {CmdStatus, "&Status\tCtrl+S"},
    {CmdUserInfo, "&User Information\tCtrl+U"},
    {0, nullptr},
    {CmdContinue, "C&ontinue\tCtrl+O"},
    {0, nullptr},
    {CmdExit, "E&xit\tAlt+F4"},
};

struct Accelerator {
    QKeyCombination keys;
    int id;
};

const Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_C, CmdAvl},
    {Qt::CTRL | Qt::Key_E, CmdHuntlink},
    {Qt::CTRL | Qt::Key_F, CmdFast},
    {Qt::CTRL | Qt::Key_H, CmdQuarn},
    {Qt::CTRL | Qt::Key_M, CmdComputeSum},
    {Qt::CTRL | Qt::Key_N, CmdNew},
    {Qt::CTRL | Qt::Key_O, CmdContinue},
    {Qt::CTRL | Qt::Key_R, CmdVelto},
    {Qt::CTRL | Qt::Key_S, CmdStatus},
    {Qt::CTRL | Qt::Key_U, CmdUserInfo},
    {QKeyCombination(Qt::Key_Escape), CmdStop},
    {QKeyCombination(Qt::Key_F1), CmdAbout},
    {Qt::SHIFT | Qt::Key_F1, CmdContextHelp},
};

QAction* AddItem(QMenu* menu, int id, const char* text) {
    QAction* action = menu->addAction(Text(text));
    action->setData(id);
    QObject::connect(action, &QAction::triggered, menu, [action] { RunCommand(action->data().toInt()); });
    return action;
}

void AddTestMenu(QMenu* menu, bool tray) {
    for (const MenuItem& item : kTestItems) {
        if (item.id == 0)
            menu->addSeparator();
        else if (!tray || (item.id != CmdHuntlink && item.id != CmdFast))
            AddItem(menu, item.id, item.text);
    }
}

void AddOptionsMenu(QMenu* menu) {
    AddItem(menu, CmdPreferences, "&Preferences");
    AddItem(menu, CmdPriority, "P&riority");
    QMenu* install = menu->addMenu(QStringLiteral("&Install"));
    AddItem(install, CmdNormalInstall, "Normal Install");
    AddItem(install, CmdServiceInstall, "Service Install");
    AddItem(menu, CmdUninstall, "&Uninstall");
    menu->addSeparator();
    AddItem(menu, CmdTrayIcon, "&Tray Icon");
    AddItem(menu, CmdNoIcon, "&No Icon");
}

void AddHelpMenu(QMenu* menu) {
    AddItem(menu, CmdHelpTopics, "&Help Topics")->setEnabled(false);
    menu->addSeparator();
    AddItem(menu, CmdAbout, "&About Powerhunt...");
}

// A search whose driver this program was built with (the others' commands stay greyed).
bool SearchBuilt(uint32_t kind) { return SearchDrivers[kind] != SearchDrivers[NoWork]; }

bool SumVerificationBuilt() {
#ifdef HAVE_PH_SEARCH_AVL
    return true;
#else
    return false;
#endif
}

void SetEnabled(int id, bool enabled) {
    if (QAction* action = FindMenuAction(id)) action->setEnabled(enabled);
}

void SetChecked(int id, bool checked) {
    if (QAction* action = FindMenuAction(id)) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

class MainWindowWidget : public QMainWindow {
public:
    MainWindowWidget() {
        setWindowTitle(Text(kProgramTitle));
        setWindowIcon(IdleIcon());
        pane = new PaneView(this);
        setCentralWidget(pane);
        AddTestMenu(menuBar()->addMenu(QStringLiteral("&Test")), false);
        AddOptionsMenu(menuBar()->addMenu(QStringLiteral("&Options")));
        AddHelpMenu(menuBar()->addMenu(QStringLiteral("&Help")));
        AddItem(menuBar()->addMenu(QStringLiteral("&Game")), CmdMorpion, "&Play Morpion");
        for (const Accelerator& accelerator : kAccelerators) {
            auto* action = new QAction(this);
            action->setShortcut(QKeySequence(accelerator.keys));
            action->setShortcutContext(Qt::WindowShortcut);
            int id = accelerator.id;
            connect(action, &QAction::triggered, this, [id] { RunAccelerator(id); });
            addAction(action);
        }
        resize(640, 480);
    }

protected:
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
        // Minimised with a tray icon (or in hidden mode) the window lives on in the tray.
        bool toTray = GetSettingInt("TrayIcon") != 0 && trayIcon;
        if (toTray || GetSettingInt("HideIcon") != 0) QTimer::singleShot(0, this, [this] { hide(); });
    }

    void closeEvent(QCloseEvent* event) override {
        ShuttingDown.store(1);
        ControlFlags.store(StopRequested);
        CloseMorpionWindow();
        ShutdownProgram();
        event->accept();
        QApplication::exit(0);
    }
};

}  // namespace

QMainWindow* CreateMainWindow() {
    InstallGuiPost();
    mainWindow = new MainWindowWidget;
    MenuStateHook = MenuStateFromAnyThread;
    TrayIconHook = TrayFromAnyThread;
    ShowMessageHook = MessageFromAnyThread;
    SetPaneListener(&kListener);
    ApplyMenuState(0);
    return mainWindow;
}

QMainWindow* MainWindow() { return mainWindow; }

void DiscardMainWindow() {
    // The hooks stay: with no window they do nothing.
    SetPaneListener(nullptr);
    pane = nullptr;
    delete mainWindow;
    mainWindow = nullptr;
}

QAction* FindMenuAction(int id) {
    if (!mainWindow) return nullptr;
    for (QAction* action : mainWindow->menuBar()->findChildren<QAction*>())
        if (action->data().isValid() && action->data().toInt() == id) return action;
    return nullptr;
}

QMenu* BuildTrayMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    AddTestMenu(menu->addMenu(QStringLiteral("&Test")), true);
    AddOptionsMenu(menu->addMenu(QStringLiteral("&Options")));
    AddHelpMenu(menu->addMenu(QStringLiteral("&Help")));
    return menu;
}

void ApplyMenuState(int state) {
    if (!mainWindow) return;
    menuState = state;
    QAction* item = FindMenuAction(CmdContinue);
    if (!item) item = FindMenuAction(CmdStop);
    if (item) {
        if (state == 0) {
            item->setData(CmdContinue);
            item->setText(QStringLiteral("C&ontinue\tCtrl+O"));
        } else if (state == 1) {
            item->setData(CmdStop);
            item->setText(QStringLiteral("Stop\tESC"));
        } else if (item->data().toInt() == CmdStop) {
            item->setText(QStringLiteral("Stopping\tESC"));
        }
    }
    SetEnabled(CmdComputeSum, state == 0 && SumVerificationBuilt());
    SetEnabled(CmdNew, SearchBuilt(Sum));
    SetEnabled(CmdFast, SearchBuilt(Fast));
    SetEnabled(CmdAvl, SearchBuilt(Add));
    SetEnabled(CmdQuarn, SearchBuilt(Quarn));
    SetEnabled(CmdVelto, SearchBuilt(Velto));
}

void SetIconChecks() {
    SetChecked(CmdTrayIcon, GetSettingInt("TrayIcon") != 0);
    SetChecked(CmdNoIcon, GetSettingInt("HideIcon") != 0);
}

void UpdateInstallMenu() {
    InstallMenuState state = InstallMenuFor(BootInstallState);
    if (QAction* item = FindMenuAction(CmdUninstall)) {
        item->setText(QStringLiteral("&Uninstall"));
        item->setEnabled(state.uninstallEnabled);
    }
    SetChecked(CmdNormalInstall, state.normalChecked);
    SetChecked(CmdServiceInstall, state.serviceChecked);
}

void UpdateHuntlinkItem() {
#ifdef HAVE_PH_NET_CLIENT
    SetEnabled(CmdHuntlink, GetSettingInt("DIALUP") != 0);
#else
    SetEnabled(CmdHuntlink, false);
#endif
}

void UpdateTrayIconNow(int action, const char* tip) {
    if (GetSettingInt("TrayIcon") == 0 && action != TrayDelete) return;
    if (ShuttingDown.load() && action != TrayDelete) return;
    if (!mainWindow) return;
    QIcon icon = AnyThreadRunning() == 1 ? BusyIcon() : IdleIcon();
    mainWindow->setWindowIcon(icon);
    // The timer thread and the icon commands refresh the picture with the program's name, which may
    // come after the status title it would then hide: the tip is always the current title.
    std::string current;
    {
        std::lock_guard<std::mutex> guard(titleLock);
        current = latestTitle;
    }
    if (current.empty()) current = tip ? tip : "";
    QString text = Text(current.c_str()).left(63);
    if (action == TrayDelete) {
        if (trayIcon) {
            trayIcon->hide();
            delete trayIcon.data();
        }
        return;
    }
    if (action == TrayAdd && !trayIcon && TrayAvailable()) {
        trayIcon = new QSystemTrayIcon(mainWindow);
        if (!trayMenu) trayMenu = BuildTrayMenu(mainWindow);
        trayIcon->setContextMenu(trayMenu);
        QObject::connect(trayIcon, &QSystemTrayIcon::activated, mainWindow,
                         [](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::DoubleClick) ToggleMainWindow();
                         });
        trayIcon->setIcon(icon);
        trayIcon->setToolTip(text);
        trayIcon->show();
        return;
    }
    if (trayIcon) {
        trayIcon->setIcon(icon);
        trayIcon->setToolTip(text);
    }
}

QSystemTrayIcon* TrayIcon() { return trayIcon; }

void ToggleMainWindow() {
    if (!mainWindow) return;
    if (mainWindow->isVisible() && !mainWindow->isMinimized())
        mainWindow->hide();
    else
        RaiseMainWindow();
}

void RaiseMainWindow() {
    if (!mainWindow || ShuttingDown.load()) return;
    mainWindow->showNormal();
    mainWindow->raise();
    mainWindow->activateWindow();
}

void SetFixedDialogFlags(QWidget* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

QPoint CentredPosition(const QRect& main, const QSize& size) {
    return QPoint(main.left() + (main.width() - size.width()) / 2,
                  main.top() + (main.height() - size.height()) / 2);
}

int ShowDialog(QDialog* dialog) {
    CentreWhenShown(dialog);
    return dialog->exec();
}

void ShowMessageNow(const char* text, const char* caption, int icon) {
    if (!mainWindow || ShuttingDown.load()) return;
    QMessageBox box(icon == MessageError     ? QMessageBox::Critical
                    : icon == MessageWarning ? QMessageBox::Warning
                                             : QMessageBox::Information,
                    Text(caption), Text(text), QMessageBox::Ok, mainWindow);
    SetFixedDialogFlags(&box);
    CentreWhenShown(&box);
    box.exec();
}

void RunAccelerator(int id) {
    QAction* item = FindMenuAction(id);
    if (item && !item->isEnabled()) return;
    RunCommand(id);
}

namespace {

// Makes the tray icon's presence match "TrayIcon" after the icon commands.
void SyncTrayIcon() {
    if (GetSettingInt("TrayIcon") != 0)
        UpdateTrayIconNow(TrayAdd, kProgramTitle);
    else
        UpdateTrayIconNow(TrayDelete, kProgramTitle);
    SetIconChecks();
}

void Install(int form) {
    SetBootInstall(form);
    UpdateInstallMenu();
}

struct Command {
    int id;
    void (*run)();
};

const Command kCommands[] = {
    {CmdUserInfo, [] { RunDialog(DlgUserInfo); }},
    {CmdStatus, ShowQueueStatus},
    {CmdContinue, StartComputation},
    {CmdStop, StopComputation},
    {CmdNoIconAlias, [] { ToggleHiddenMode(), SyncTrayIcon(); }},
    {CmdPreferences, [] { RunDialog(DlgPreferences); }},
    {CmdTrayIcon, [] { ToggleTrayIcon(), SyncTrayIcon(); }},
    {CmdNoIcon, [] { ToggleHiddenMode(), SyncTrayIcon(); }},
    {CmdNew, [] { RunDialog(DlgGeneral); }},
    {CmdExit, [] { ShutdownProgram(), QApplication::exit(0); }},
    {CmdPriority, [] { RunDialog(DlgPriority); }},
    {CmdAvl, [] { RunDialog(DlgAvl); }},
    {CmdComputeSum, [] { RunDialog(DlgComputeSum); }},
    {CmdQuarn, [] { RunDialog(DlgQuarn); }},
    {CmdAbout, [] { RunDialog(DlgAbout); }},
    {CmdNormalInstall, [] { Install(BootNormal); }},
    {CmdServiceInstall, [] { Install(BootService); }},
    {CmdUninstall, [] { Install(BootRemove); }},
    {CmdVelto, [] { RunDialog(DlgVelto); }},
    {CmdHuntlink, [] { RunDialog(DlgHuntlink); }},
    {CmdMorpion, [] { OpenMorpionWindow(); }},
    {CmdFast, [] { RunDialog(DlgFast); }},
};

}  // namespace

void RunCommand(int id) {
    if (shutdownDone) return;
    for (const Command& command : kCommands) {
        if (command.id == id) {
            command.run();
            return;
        }
    }
    // 57667 and 57669 (help) have no handler.
}

void StoreWindowPlacement() {
    if (!mainWindow) return;
    QRect r = mainWindow->normalGeometry();
    if (!r.isValid()) r = mainWindow->geometry();
    SetSettingInt("Left", r.left());
    SetSettingInt("Top", r.top());
    SetSettingInt("Right", r.left() + r.width());
    SetSettingInt("Bottom", r.top() + r.height());
}

void ShutdownProgram() {
    if (shutdownDone) return;
    shutdownDone = true;
    ShuttingDown.store(1);
    StopComputation();
    StoreWindowPlacement();
    UpdateTrayIconNow(TrayDelete, kProgramTitle);
    CloseMorpionWindow();  // also on "Exit" and at the end of the session, not only on a close
    // Forget the window: from here nothing reaches it. The core's hooks stay installed (threads read
    // them without a lock, even after their running flags are clear); what they post from now on
    // finds no window and does nothing.
    SetPaneListener(nullptr);
    pane = nullptr;
    QMainWindow* window = mainWindow;
    mainWindow = nullptr;
    // Every notification is posted, never sent, so no background thread waits on this thread here.
    WaitForThreads();
    if (window) window->deleteLater();
}
