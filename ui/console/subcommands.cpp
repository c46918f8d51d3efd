// Subcommands of powerhunt-cli, parsed with CLI11 and carried out through the toolkit-free commands.
#include "ui/console/subcommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "core/compute_thread.h"
#include "core/password.h"
#include "core/processor.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "core/work_split.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "ui/commands/computation_dialogs.h"
#include "ui/commands/settings_dialogs.h"
#include "ui/commands/start_at_boot.h"
#include "ui/commands/user_info.h"
#include "ui/console/worker_folders.h"
#include "ui/pane/output_pane.h"

#if defined(HAVE_PH_SEARCH_AVL) && __has_include("search/avl/sum_verify.h")
#define WITH_COMPUTE_SUM 1
#include "search/avl/sum_verify.h"
#include "ui/console/terminal_pane.h"
#endif
#if defined(HAVE_PH_NET_CLIENT) && __has_include("net/client/huntlink.h")
#define WITH_NET_CLIENT 1
#include "net/client/huntlink.h"
#endif
#if defined(HAVE_PH_NET_SERVER) && __has_include("net/server/server_records.h")
#define WITH_NET_SERVER 1
#include "core/run_state.h"
#include "net/server/server_records.h"
#include "net/server/work_server.h"
#endif

namespace {

// Set by "stop", cleared by "continue" (the control socket's thread); read by the main loop.
std::atomic<bool> stoppedByCommand{false};

constexpr const char* kNotRunning = "No copy of Powerhunt is running for this folder.\n";
constexpr const char* kTruncated = "Range truncated.  Maximum number of exponents exceeded.\n";

const char* const kSubcommands[] = {"add",       "new",         "fast",        "avl",         "quarn",
                                    "velto",     "status",      "preferences", "priority",    "user-info",
                                    "huntlink",  "stop",        "continue",    "server-init", "install",
                                    "uninstall", "compute-sum", "split"};

// Everything one parse fills; each subcommand reads its own part.
struct Fields {
    std::string line;
    ComputationFields computation;
    std::string mode = "best";
    uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    uint32_t parts = 0;
    int32_t saveEach = 0, displayEach = 0;
    uint32_t level = 0;
    std::string powerText, termsText, sumText;
    int32_t serverType = 0;
    int64_t serverCount = 0;
    std::string name, email, team, cpuType, connection, server, serverPort, proxy, proxyPort;
    int32_t cpuSpeed = 0;
    bool passwordPrompt = false, passwordStdin = false, randomPassword = false;
};

void AddComputation(CLI::App* app, const char* name, const char* what, const char* limitName, Fields* f) {
    CLI::App* sub = app->add_subcommand(name, what);
    sub->add_option("POWER", f->computation.power, "power k")->required();
    sub->add_option("START", f->computation.start, "first value of the range")->required();
    sub->add_option("END", f->computation.end, "end of the range (exclusive)")->required();
    sub->add_option("LEFT", f->computation.leftTerms, "number of left terms m")->required();
    sub->add_option("RIGHT", f->computation.rightTerms, "number of right terms n")->required();
    sub->add_option(limitName, f->computation.limit, "see the desktop dialog");
    sub->add_option("--mode", f->mode, "search mode")->check(CLI::IsMember({"best", "same", "exact"}));
}

void BuildApp(CLI::App* app, Fields* f) {
    app->require_subcommand(1);
    app->add_subcommand("add", "queue a work-queue line (for example SUM=5,2,150,1,4,0,2,0)")
        ->add_option("LINE", f->line)->required();
    CLI::App* split = app->add_subcommand(
        "split",
        "divide a range item into PARTS items of about equal work that cover its range once (default: "
        "one per worker, or per processor) and queue them, one on each worker");
    split->add_option("LINE", f->line)->required();
    split->add_option("PARTS", f->parts)->check(CLI::Range(1, 9999));
    AddComputation(app, "new", "queue a general computation", "DURATION", f);
    AddComputation(app, "fast", "queue a FAST computation", "DEPTH", f);
    CLI::App* avl = app->add_subcommand("avl", "queue an AVL computation");
    for (auto [name, field] : {std::pair{"POWER", &f->a}, {"START", &f->b}, {"END", &f->c}, {"TERMS", &f->d},
                               {"MEMORY", &f->e}})
        avl->add_option(name, *field)->required();
    CLI::App* quarn = app->add_subcommand("quarn", "queue a Quarn search");
    for (auto [name, field] : {std::pair{"POWER", &f->a}, {"START", &f->b}, {"END", &f->c}, {"TYPE", &f->d}})
        quarn->add_option(name, *field)->required();
    CLI::App* velto = app->add_subcommand("velto", "queue a Velto search");
    for (auto [name, field] : {std::pair{"TYPE", &f->a}, {"START", &f->b}, {"END", &f->c}, {"MEMORY", &f->d}})
        velto->add_option(name, *field)->required();
    app->add_subcommand("status", "list the queued work");
    CLI::App* preferences = app->add_subcommand("preferences", "show or set the save and display periods");
    preferences->add_option("--save-each", f->saveEach, "minutes between checkpoints");
    preferences->add_option("--display-each", f->displayEach, "seconds between progress lines");
    app->add_subcommand("priority", "set the priority level 1 … 10")->add_option("LEVEL", f->level)->required();
    CLI::App* user = app->add_subcommand("user-info", "show or set the user information");
    user->add_option("--name", f->name);
    user->add_option("--email", f->email);
    user->add_option("--team", f->team);
    user->add_option("--cpu-type", f->cpuType, "1 … 8")->check(CLI::Range(1, 8));
    user->add_option("--cpu-speed", f->cpuSpeed, "MHz")->check(CLI::NonNegativeNumber);
    user->add_option("--connection", f->connection)->check(CLI::IsMember({"manual", "dial-up", "network"}));
    user->add_option("--server", f->server);
    user->add_option("--server-port", f->serverPort);
    user->add_option("--proxy", f->proxy);
    user->add_option("--proxy-port", f->proxyPort);
    user->add_flag("--password", f->passwordPrompt, "ask for the password (not echoed)");
    user->add_flag("--password-stdin", f->passwordStdin, "read the password from standard input");
    user->add_flag("--random-password", f->randomPassword, "make a random password");
#ifdef WITH_COMPUTE_SUM
    CLI::App* sum = app->add_subcommand("compute-sum", "find every way to write SUM as a sum of TERMS POWER-th powers");
    sum->add_option("POWER", f->powerText)->required();
    sum->add_option("TERMS", f->termsText)->required();
    sum->add_option("SUM", f->sumText)->required();
#endif
#ifdef WITH_NET_CLIENT
    app->add_subcommand("huntlink", "fetch work on a power from the work server (0 any power)")
        ->add_option("POWER", f->powerText)->required();
#endif
#ifdef WITH_NET_SERVER
    CLI::App* init = app->add_subcommand("server-init", "create the work server's work file VELTO<TYPE>");
    init->add_option("TYPE", f->serverType)->required();
    init->add_option("COUNT", f->serverCount)->required();
#endif
    app->add_subcommand("install", "run this program on this folder at every login (systemd user unit)");
    app->add_subcommand("uninstall", "no longer run this program on this folder at login");
    app->add_subcommand("stop", "stop the running computation (the copy stays, stopped, until continue)");
    app->add_subcommand("continue", "continue the queued work in the running copy");
}

void Queue(const std::string& line, bool inRunningCopy, CommandResult* result) {
    std::string refusal = CheckQueueLine(line);
    if (!refusal.empty()) {
        result->err += refusal + "\n";
        result->status = 2;
        return;
    }
    QueueAddResult added = TryQueueWorkLine(line.c_str());
    if (added != QueueAddResult::Queued) {
        std::string message = added == QueueAddResult::Full ? kTruncated : QueueNotWrittenMessage(errno);
        if (inRunningCopy) PrintOutput(message.c_str());
        result->err += message;
        result->status = 1;
        return;
    }
    result->out += "Queued " + line + "\n";
    if (inRunningCopy) {
        stoppedByCommand.store(false);  // queued work starts the computation again, as "continue" does
        StartComputation();
    }
}

// `split` on a folder that computes itself: every part goes into its own queue, or none when the
// queue has no room for all of them.
void SplitHere(const std::string& line, uint32_t parts, bool inRunningCopy, CommandResult* result) {
    if (parts == 0) {
        int32_t workers = WorkersOfThisFolder();
        parts =
            workers > 0 ? static_cast<uint32_t>(workers) : static_cast<uint32_t>(AllowedProcessors().size());
        if (parts == 0) parts = 1;
    }
    std::vector<std::string> lines;
    std::string message;
    if (!SplitWorkLine(line, parts, &lines, &message)) {
        result->err = message;
        result->status = 2;
        return;
    }
    int room = GetSettingInt("MaxExponents", 20) - GetQueueCount();
    if (static_cast<int>(lines.size()) > room) {
        result->err = "The queue has room for " + std::to_string(room < 0 ? 0 : room) + " more items, not " +
                      std::to_string(lines.size()) + "; nothing was queued.\n";
        result->status = 2;
        return;
    }
    for (const std::string& part : lines) {
        Queue(part, inRunningCopy, result);
        if (result->status != 0) return;
    }
}

std::string Value(const std::string& text) { return text.empty() ? "(none)" : text; }

void ShowUserInfo(CommandResult* result) {
    UserInfo info = LoadUserInfo();
    static const char* connections[] = {"manual", "dial-up", "network"};
    char text[2048];
    std::snprintf(text, sizeof text,
                  "User name:       %s\nE-mail address:  %s\nTeam name:       %s\nPassword:        %s\n"
                  "CPU type:        %d\nCPU speed:       %d\nCPU number:      %d\nNumber of CPUs:  %d\n"
                  "Connection:      %s\nServer:          %s port %s\nProxy:           %s port %s\n",
                  Value(info.userName).c_str(), Value(info.email).c_str(), Value(info.teamName).c_str(),
                  GetSettingText("Password").empty() ? "not set" : "set", info.cpuType, info.cpuSpeed, info.cpuNumber,
                  info.cpus, info.dialup >= 0 && info.dialup <= 2 ? connections[info.dialup] : "manual",
                  Value(info.serverName).c_str(), Value(info.serverPort).c_str(), Value(info.proxyName).c_str(),
                  Value(info.proxyPort).c_str());
    result->out += text;
}

void SetUserInfo(CLI::App* sub, const Fields& f, const std::string& input, CommandResult* result) {
    UserInfo info = LoadUserInfo();
    if (sub->count("--name")) info.userName = f.name;
    if (sub->count("--email")) info.email = f.email;
    if (sub->count("--team")) info.teamName = f.team;
    if (sub->count("--cpu-type")) info.cpuType = std::atoi(f.cpuType.c_str());
    if (sub->count("--cpu-speed")) info.cpuSpeed = f.cpuSpeed;
    if (sub->count("--connection")) info.dialup = f.connection == "manual" ? 0 : f.connection == "dial-up" ? 1 : 2;
    if (sub->count("--server")) info.serverName = f.server;
    if (sub->count("--server-port")) info.serverPort = f.serverPort;
    if (sub->count("--proxy")) info.proxyName = f.proxy;
    if (sub->count("--proxy-port")) info.proxyPort = f.proxyPort;
    std::string password = LoadPassword();
    if (f.passwordPrompt || f.passwordStdin) password = input;
    if (f.randomPassword) password = RandomPassword(static_cast<uint32_t>(SteadyMilliseconds()));
    std::string refusal = CheckUserInfo(info, password);
    if (!refusal.empty()) {
        result->err = refusal + "\n";
        result->status = 2;
        return;
    }
    std::string failure = ApplyUserInfo(info, password);
    if (failure.empty() && !WriteUserLine())
        failure = std::string("Cannot write SOLUTION.TXT: ") + std::strerror(errno) +
                  "; the user information is stored, its User: line is not.\n";
    if (!failure.empty()) {
        result->err += failure;
        result->status = 1;
        return;
    }
    result->out += "User information stored.\n";
}

CommandResult Run(const CommandRequest& request, bool inRunningCopy) {
    CommandResult result;
    CLI::App app{"Powerhunt: a search for equal sums of like powers", "powerhunt-cli"};
    Fields f;
    BuildApp(&app, &f);
    std::vector<std::string> reversed(request.args.rbegin(), request.args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.out = app.help();
        return result;
    } catch (const CLI::ParseError& e) {
        result.err = std::string(e.what()) + "\n";
        result.status = 2;
        return result;
    }
    CLI::App* sub = app.get_subcommands().front();
    const std::string name = sub->get_name();
    if (name == "add") {
        Queue(f.line, inRunningCopy, &result);
    } else if (name == "split") {
        SplitHere(f.line, sub->count("PARTS") ? f.parts : 0, inRunningCopy, &result);
    } else if (name == "new" || name == "fast") {
        bool fast = name == "fast";
        f.computation.mode = f.mode == "exact" ? 2 : f.mode == "same" ? 1 : 0;
        if (const char* refusal = CheckComputation(f.computation, fast)) {
            result.err = std::string(refusal) + "\n";
            result.status = 2;
            return result;
        }
        Queue(ComputationLine(f.computation, fast), inRunningCopy, &result);
    } else if (name == "avl") {
        Queue(AvlLine(f.a, f.b, f.c, f.d, f.e), inRunningCopy, &result);
    } else if (name == "quarn") {
        Queue(QuarnLine(f.a, f.b, f.c, f.d), inRunningCopy, &result);
    } else if (name == "velto") {
        Queue(VeltoLine(f.a, f.b, f.c, f.d), inRunningCopy, &result);
    } else if (name == "status") {
        // The lines it removes are reported in the results file and the running copy's pane; the
        // caller is told too, on standard error.
        result.out = QueueStatusText(&result.err) + "\n";
    } else if (name == "preferences") {
        if ((sub->count("--save-each") || sub->count("--display-each")) &&
            !ApplyPreferences(
                sub->count("--save-each") ? f.saveEach : GetSettingInt("SaveFrequency"),
                sub->count("--display-each") ? f.displayEach : GetSettingInt("DisplayFrequency"))) {
            result.err = SettingsNotWrittenMessage();
            result.status = 1;
            return result;
        }
        char text[128];
        std::snprintf(text, sizeof text, "Save each %d minutes\nDisplay each %d seconds\n",
                      SaveMinutesInUse(), DisplaySecondsInUse());
        result.out = text;
    } else if (name == "priority") {
        if (!ApplyPriorityLevel(f.level)) {
            result.err = SettingsNotWrittenMessage();
            result.status = 1;
            return result;
        }
        result.out = "Priority " + std::to_string(GetSettingInt("Priority")) + "\n";
    } else if (name == "user-info") {
        bool changes = false;
        for (const CLI::Option* option : sub->get_options())
            if (option->count() > 0 && option->get_name() != "--help") changes = true;
        if (changes) SetUserInfo(sub, f, request.input, &result);
        else ShowUserInfo(&result);
#ifdef WITH_COMPUTE_SUM
    } else if (name == "compute-sum") {
        // Without a running copy the verification runs here, its lines on this terminal.
        if (!inRunningCopy) InstallTerminalPane();
        const char* refusal = nullptr;
        result.status = RunComputeSum(f.powerText.c_str(), f.termsText.c_str(), f.sumText.c_str(), &refusal);
        if (refusal != nullptr) result.err = std::string(refusal) + "\n";
        if (!inRunningCopy) {
            if (result.status == kComputeSumStarted) {
                WaitForSumVerification();
                if (!LastSumVerified()) result.status = kComputeSumUnverified;
            }
            RemoveTerminalPane();
        } else if (result.status == kComputeSumStarted) {
            result.out = "Sum verification started; its lines follow in the running copy's output.\n";
        } else if (result.status == kComputeSumBusy) {
            result.err += "The running copy is busy; stop its computation first.\n";
        }
#endif
#ifdef WITH_NET_CLIENT
    } else if (name == "huntlink") {
        // Only the running copy starts the poller; without one the power is stored for the next start.
        std::string message;
        bool accepted = false;
        if (inRunningCopy) {
            accepted = EnterHuntlink(f.powerText.c_str(), &message);
        } else if (GetSettingInt("DIALUP") == 0) {
            message = kHuntlinkNeedsConnection;
        } else if (f.powerText.empty() || f.powerText.size() > 10 ||
                   f.powerText.find_first_not_of("0123456789") != std::string::npos ||
                   std::stoll(f.powerText) > INT32_MAX) {
            message = kHuntlinkBadPower;
        } else {
            if (!SetSettingInt("WorkPower", static_cast<int32_t>(std::stoll(f.powerText)))) {
                result.err = SettingsNotWrittenMessage();
                result.status = 1;
                return result;
            }
            accepted = true;
        }
        if (!accepted) {
            result.err = message + "\n";
            result.status = 2;
            return result;
        }
        result.out = "Work power " + std::to_string(GetSettingInt("WorkPower")) + "\n";
#endif
#ifdef WITH_NET_SERVER
    } else if (name == "server-init") {
        std::string message;
        bool made = ServerInitWorkFile(f.serverType, f.serverCount, &message);
        if (message.empty() || message.back() != '\n') message += "\n";
        // The running server reads its work files at start: it is told to take the new one.
        if (made && inRunningCopy && ListenerRunning.load() != 0) {
            RequestWorkFileReload();
            message += "The running work server serves it from its next connection.\n";
        } else if (made && inRunningCopy) {
            message += "It is served once the work server runs (Server=1).\n";
        }
        (made ? result.out : result.err) = message;
        result.status = made ? 0 : 2;
#endif
    } else if (name == "install" || name == "uninstall") {
        ServiceCommandResult done =
            name == "install" ? InstallLoginService(ProgramPath(), CurrentFolder(), GetSettingText("Workers"))
                              : UninstallLoginService(CurrentFolder());
        result.out = done.out;
        result.err = done.err;
        result.status = done.status;
    } else if (name == "stop" || name == "continue") {
        if (!inRunningCopy) {
            result.err = kNotRunning;
            result.status = 1;
        } else if (name == "stop") {
            stoppedByCommand.store(true);
            StopComputation();
            result.out =
                "Stopping. This copy stays, stopped, until \"continue\" (or SIGINT or SIGTERM ends it).\n";
        } else {
            // Right after a stop the search may still be saving: let it end, or the start would find it
            // running and do nothing, and the copy would then end instead of going on.
            if (stoppedByCommand.load()) {
                for (int i = 0; i < 200 && (ComputeRunning.load() || TimerRunning.load()); ++i)
                    SleepMilliseconds(50);
            }
            stoppedByCommand.store(false);
            StartComputation();
            result.out = "Continuing.\n";
        }
    }
    return result;
}

bool ReadPasswordFromTerminal(std::string* password) {
    if (!isatty(STDIN_FILENO)) return false;
    std::fprintf(stderr, "Password: ");
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    bool ok = static_cast<bool>(std::getline(std::cin, *password));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
    return ok;
}

}  // namespace

bool IsSubcommand(const std::string& word) {
    if (word == "--help" || word == "-h") return true;
    return std::find(std::begin(kSubcommands), std::end(kSubcommands), word) != std::end(kSubcommands);
}

bool StoppedByCommand() { return stoppedByCommand.load(); }

bool RunsOutsideRunningCopy(const std::string& word) { return word == "install" || word == "uninstall"; }

CommandResult RunSubcommand(const CommandRequest& request, bool inRunningCopy) { return Run(request, inRunningCopy); }

bool PrepareRequest(CommandRequest* request, std::string* error) {
    if (request->args.empty() || request->args[0] != "user-info") return true;
    const auto& args = request->args;
    if (std::find(args.begin(), args.end(), "--password-stdin") != args.end()) {
        if (!std::getline(std::cin, request->input)) request->input.clear();
        if (!request->input.empty() && request->input.back() == '\r') request->input.pop_back();
        return true;
    }
    if (std::find(args.begin(), args.end(), "--password") != args.end()) {
        if (!ReadPasswordFromTerminal(&request->input)) {
            *error = "--password needs a terminal; use --password-stdin to read it from standard input.\n";
            return false;
        }
    }
    return true;
}

std::string HelpText() {
    CLI::App app{"Powerhunt: a search for equal sums of like powers", "powerhunt-cli"};
    Fields f;
    BuildApp(&app, &f);
    app.require_subcommand(0);
    return "Usage: powerhunt-cli [-W DIR] [--workers N] [SUBCOMMAND]\n"
           "       powerhunt-cli --self-test | --stress-test | --version\n"
           "Without a subcommand: continue the queued work in DIR (default: the program's folder, or\n"
           "~/.local/share/powerhunt for a program installed under /usr).\n"
           "--workers N runs N computing copies in DIR/worker-1 ... DIR/worker-N (0: one per processor),\n"
           "each on its own processor, and is kept as DIR's setting Workers; subcommands then act on them.\n"
           "--self-test checks every search against known answers (exit status 1 on a difference);\n"
           "--stress-test repeats the check until a difference or an interrupt.\n\n" +
           app.help();
}
