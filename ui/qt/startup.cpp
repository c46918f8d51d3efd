// Start-up of the desktop program, and the end of its session.
#include "ui/qt/startup.h"

#include <sys/signalfd.h>
#include <unistd.h>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/password.h"
#include "core/processor.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
#include "core/work_folder.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/commands/settings_dialogs.h"
#include "ui/commands/start_at_boot.h"
#include "ui/console/instance.h"
#include "ui/console/startup.h"
#include "ui/console/subcommands.h"
#include "ui/console/supervisor.h"
#include "ui/pane/output_pane.h"
#include "ui/qt/gui_post.h"
#include "ui/qt/main_window.h"
#include "ui/qt/morpion.h"

#ifdef HAVE_PH_NET_CLIENT
#include "net/client/upload_schedule.h"
#endif
#ifdef HAVE_PH_NET_SERVER
#include "net/server/work_server.h"
#endif

namespace {

int signalFd = -1;

// Requests through the control socket. A second copy's request to show the window is answered at
// once; a console subcommand runs on the GUI thread (where the menu commands run), and this socket
// thread waits for it only while the program is not shutting down.
CommandResult HandleControlRequest(const CommandRequest& request) {
    CommandResult result;
    if (request.args.size() == 1 && request.args[0] == kRaiseRequest) {
        PostToGui(RaiseMainWindow);
        return result;
    }
    auto promise = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> future = promise->get_future();
    PostToGui([promise, request] {
        CommandResult answer;
        if (ShuttingDown.load()) {
            answer.err = "Powerhunt is shutting down.\n";
            answer.status = 1;
        } else {
            answer = RunSubcommand(request, true);
        }
        promise->set_value(answer);
    });
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (ShuttingDown.load()) {
            result.err = "Powerhunt is shutting down.\n";
            result.status = 1;
            return result;
        }
    }
    return future.get();
}

// The end of the session, by the session manager or a signal: as closing the window.
void EndSession() {
    if (QMainWindow* window = MainWindow())
        window->close();
    else
        QApplication::exit(0);
}

void WatchSignals() {
    sigset_t set = StopSignals();
    signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) return;
    auto* notifier = new QSocketNotifier(signalFd, QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        signalfd_siginfo info;
        while (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        EndSession();
    });
}

// Where the window opens: the stored rectangle when one is stored, and hidden or minimised when
// queued work continues by itself.
void PlaceWindow(QMainWindow* window) {
    int left = GetSettingInt("Left"), top = GetSettingInt("Top");
    int right = GetSettingInt("Right"), bottom = GetSettingInt("Bottom");
    if ((left | top | right | bottom) != 0 && right > left && bottom > top) {
        // A rectangle stored on a screen that is gone, or on a larger one, comes back in sight. The
        // frame is not known before the window is shown, and a window manager may put the frame
        // around the rectangle or at its corner (the rectangle then lies a title bar lower): allow
        // a title bar on both sides and a border.
        QList<QRect> screens;
        for (QScreen* screen : QGuiApplication::screens()) screens.append(screen->availableGeometry());
        int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        QMargins frame(4, bar, 4, bar + 4);
        window->setGeometry(PlacementOnScreen(QRect(left, top, right - left, bottom - top), frame, screens));
    }
    if (GetQueueCount() > 0) {
        // Hidden only where the user can get the window back: a tray icon, or a second start.
        bool tray = GetSettingInt("TrayIcon") != 0 && TrayAvailable();
        if (GetSettingInt("HideIcon") != 0 || tray)
            window->hide();
        else
            window->showMinimized();
        QTimer::singleShot(0, qApp, [] { RunCommand(CmdContinue); });
    } else {
        window->show();
    }
}

// The work server when "Server" is set, then the upload client (its hook, and the poller when
// network mode is on).
void StartNetworkThreads() {
#ifdef HAVE_PH_NET_SERVER
    if (GetSettingInt("Server") != 0) StartServer();
#endif
#ifdef HAVE_PH_NET_CLIENT
    StartUploadPollerHook = StartUploadPoller;
    StartNetworkClient();
#endif
}

// A start refused before the window shows: the reason on standard error and in a message box.
void TellRefusedStart(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kProgramTitle), QString::fromUtf8(text.c_str()),
                    QMessageBox::Ok);
    SetFixedDialogFlags(&box);
    box.exec();
}

// Says on standard error and in a message box that another copy runs on this folder, and where.
void TellAlreadyRunning(bool answered) {
    std::string folder = CurrentFolder();
    std::string text = "Powerhunt is already running for this folder:\n" + folder + "\n\n";
    if (answered)
        text += "That copy has no window (powerhunt-cli). 'powerhunt-cli -W \"" + folder +
                "\" status' shows its queue; stop it to run the desktop program on this folder.\n";
    else
        text += "That copy does not answer; try again in a moment.\n";
    std::fputs(text.c_str(), stderr);
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kProgramTitle), QString::fromUtf8(text.c_str()),
                    QMessageBox::Ok);
    SetFixedDialogFlags(&box);
    box.exec();
}

}  // namespace

QRect PlacementOnScreen(const QRect& stored, const QMargins& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) return stored;
    QRect outer = stored.marginsAdded(frame);
    const QRect* best = &screens.first();
    int64_t bestOverlap = -1, bestDistance = INT64_MAX;
    for (const QRect& area : screens) {
        QRect common = area.intersected(outer);
        int64_t overlap = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
        QPoint gap = area.center() - outer.center();
        int64_t distance = int64_t(gap.x()) * gap.x() + int64_t(gap.y()) * gap.y();
        if (overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
            best = &area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    const QRect& area = *best;
    outer.setWidth(std::min(outer.width(), area.width()));
    outer.setHeight(std::min(outer.height(), area.height()));
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.right() + 1 - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.bottom() + 1 - outer.height()));
    return outer.marginsRemoved(frame);
}

int StartProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    std::string folder = TakeWorkingFolder(&args);  // before leaving the folder it is relative to
    if (chdir((folder.empty() ? DefaultWorkFolder() : ProgramFolder()).c_str()) != 0) {
        // The program's folder is gone: work where we were started.
    }
    // The computation threads take their priority ("Priority", idle by default) each for itself: a
    // process lowered as a whole could not raise them again to the levels above idle without privilege.
    RegisterSearchDrivers();
    QMainWindow* window = CreateMainWindow();

    bool folderMissing = false;
    if (!folder.empty() && (!FolderExists(folder.c_str()) || chdir(folder.c_str()) != 0)) {
        folderMissing = true;
        if (chdir(DefaultWorkFolder().c_str()) != 0) {
            // Stay in the program's folder.
        }
    }

    // One copy per folder.
    std::string instanceFolder = CurrentFolder();
    std::string lockError;
    if (AcquireInstanceLock(instanceFolder, &lockError) == LockResult::HeldByAnother) {
        SleepMilliseconds(750);
        CommandResult answer;
        bool answered = false;
        for (int attempt = 0; attempt < 30 && !answered; ++attempt) {
            answered = SendToRunningCopy(instanceFolder, CommandRequest{{kRaiseRequest}, {}}, &answer);
            if (!answered) SleepMilliseconds(100);
        }
        DiscardMainWindow();
        if (answered && answer.status == kSupervisorStatus) {
            // The folder's workers own its work: say so, and touch nothing.
            TellRefusedStart(answer.err);
            return kExitAlreadyRunning;
        }
        if (answered && answer.status == 0) return 0;  // the first copy's window has come forward
        // A copy without a window (powerhunt-cli), or one that does not answer: the user who
        // started this one must learn why no window opens.
        TellAlreadyRunning(answered);
        return kExitAlreadyRunning;
    }
    // A file that exists but cannot be read is never rewritten, and a folder that cannot be written
    // would have every start compute the same work again: both end the program before it computes.
    if (std::string problem = UnreadableWorkFileMessage(); !problem.empty()) {
        DiscardMainWindow();
        TellRefusedStart(problem);
        return kExitUnreadableFile;
    }
    if (std::string problem = UnwritableWorkFolderMessage(); !problem.empty()) {
        DiscardMainWindow();
        TellRefusedStart(problem);
        return kExitWriteFailure;
    }
    RemoveStaleTemporaryWorkFiles();

    if (folderMissing)
        PrintOutputF("The folder %s does not exist; working in %s\n", folder.c_str(),
                     CurrentFolder().c_str());
    LoadPassword();  // a password found in clear text is sealed at once
    PlaceWindow(window);

    ResetMorpion();
    UpdateTrayIconNow(TrayAdd, kProgramTitle);
    SetIconChecks();
    CheckBootInstall();
    if (!lockError.empty()) PrintOutput(lockError.c_str());
    if (GetSettingInt("CpuType") == 0 || GetSettingInt("CpuSpeed") == 0) DetectAndStoreProcessor();
    std::string socketError;
    if (!StartControlSocket(instanceFolder, HandleControlRequest, &socketError))
        PrintOutputF("%sSubcommands cannot reach this copy.\n", socketError.c_str());
    ClaimProcessor(GetSettingInt("CpuNumber"));  // copies started on fresh folders now choose others
    if (GetSettingInt("AutoInstall") == 0) {
        if (BootInstallState == 0) SetBootInstall(BootNormal);
        SetSettingInt("AutoInstall", 1);
    }
    if (GetSettingText("UserName").empty()) {
        std::string owner = RegisteredOwner();
        if (!owner.empty()) SetSetting("UserName", owner.c_str());
    }
    UpdateInstallMenu();
    UpdateHuntlinkItem();
    BuildCrcTable();
    StartNetworkThreads();

    WatchSignals();
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) { EndSession(); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { ShutdownProgram(); });
    return -1;
}

void FinishProgram() {
    ShutdownProgram();
    StopControlSocket();
    FreeTextFiles();
}

int GuiMain(int argc, char** argv) {
    // Signals are taken by the event loop alone: block them before any thread exists, so that every
    // thread (Qt's and the computation's) inherits the mask.
    sigset_t blocked = StopSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    RunMachineCheckAtStartUp();  // forks: before Qt starts its threads
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.powerhunt.Powerhunt"));  // the installed menu entry
    QApplication::setQuitOnLastWindowClosed(false);  // the window may live on in the tray
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = StartProgram(args);
    if (code >= 0) return code;
    code = QApplication::exec();
    FinishProgram();
    return code;
}
