// Start-up of the desktop program, and the end of its session.
#include "ui/qt/startup.h"

#include <sys/signalfd.h>
#include <unistd.h>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/password.h"
#include "core/processor.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/text_file_cache.h"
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
    if ((left | top | right | bottom) != 0 && right > left && bottom > top)
        window->setGeometry(left, top, right - left, bottom - top);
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

}  // namespace

int StartProgram(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    std::string folder = TakeWorkingFolder(&args);  // before leaving the folder it is relative to
    if (chdir(ProgramFolder().c_str()) != 0) {
        // The program's folder is gone: work where we were started.
    }
    // The computation threads take their priority ("Priority", idle by default) each for itself: a
    // process lowered as a whole could not raise them again to the levels above idle without privilege.
    RegisterSearchDrivers();
    QMainWindow* window = CreateMainWindow();

    bool folderMissing = false;
    if (!folder.empty() && (!FolderExists(folder.c_str()) || chdir(folder.c_str()) != 0))
        folderMissing = true;

    // One copy per folder and processor.
    std::string name = CurrentInstanceName();
    if (!AcquireInstanceLock(name)) {
        SleepMilliseconds(750);
        CommandResult answer;
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (SendToRunningCopy(name, CommandRequest{{kRaiseRequest}, {}}, &answer)) break;
            SleepMilliseconds(100);
        }
        DiscardMainWindow();
        if (answer.status == kSupervisorStatus) {
            // The folder's workers own its work: say so, and touch nothing.
            std::fputs(answer.err.c_str(), stderr);
            QMessageBox::warning(nullptr, QStringLiteral("Powerhunt"), QString::fromStdString(answer.err));
            return 1;
        }
        return 0;
    }

    if (folderMissing)
        PrintOutputF("The folder %s does not exist; working in %s\n", folder.c_str(),
                     CurrentFolder().c_str());
    LoadPassword();  // a password found in clear text is sealed at once
    PlaceWindow(window);

    ResetMorpion();
    UpdateTrayIconNow(TrayAdd, kProgramTitle);
    SetIconChecks();
    CheckBootInstall();
    if (GetSettingInt("CpuType") == 0 || GetSettingInt("CpuSpeed") == 0) {
        DetectAndStoreProcessor();
        // The detection may have changed "CpuNumber", which names this copy: hold that name as well,
        // so that a copy started now with the stored number finds this one.
        std::string detected = CurrentInstanceName();
        if (detected != name) {
            AcquireInstanceLock(detected);
            name = detected;
        }
    }
    ClaimProcessor(GetSettingInt("CpuNumber"));  // copies started on fresh folders now choose others
    StartControlSocket(name, HandleControlRequest);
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
    QApplication::setQuitOnLastWindowClosed(false);  // the window may live on in the tray
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = StartProgram(args);
    if (code >= 0) return code;
    code = QApplication::exec();
    FinishProgram();
    return code;
}
