// ClientConversation: the client's steps, answers and result codes of the line protocol.
#include "net/client/client_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/compute_thread.h"
#include "core/outbox.h"
#include "core/password.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/work_queue.h"
#include "net/client/socket_io.h"
#include "net/client/upload_schedule.h"
#include "platform/clock.h"
#include "platform/shutdown.h"
#include "ui/pane/output_pane.h"

namespace {

constexpr const char* kUnreadableSetting =
    "The stored password cannot be read; enter it again in the User Information.\n";
constexpr const char* kUnreadableNotice =
    "The old password of a password change in LOG.TXT cannot be read; the work server may refuse it.\n";

// The line last sent.
enum Step {
    SentId = 0,
    SentPass,
    SentInfo,
    SentUser,
    SentMail,
    SentTeam,
    SentResult,
    SentGetWork,
    SentConfirm
};

// Reading stops for a shutdown: the conversation then ends with 0.
constexpr int kShutdownSeen = 1;

struct Conversation {
    int socket = -1;
    int step = SentId;
    bool passwordFromOutbox = false;
    int confirmIndex = 0;
    std::string confirmedLine;  // the queue line the last CONFIRM carried
    char receive[kReceiveBufferBytes];
    int fill = 0;
    int position = 0;
    std::string line;
    int64_t startTime = 0;
    bool verbose = false;
    bool queueFull = false;  // the queue took no more work: ask for none until the conversation ends
};

// The stored text whose unreadable password was last reported; the same cause is not reported at
// every conversation again. Only the poller's thread runs conversations.
std::string reportedUnreadable;

void Send(Conversation* c, const char* text) { (void)SendText(c->socket, text); }

void SendF(Conversation* c, const char* format, long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    Send(c, text);
}

// Fills c->line with the next answer line; 0, kShutdownSeen or a negative code.
int ReadAnswerLine(Conversation* c) {
    c->line.clear();
    for (;;) {
        while (c->position >= c->fill) {
            // The answer to a GETWORK is a unit the server has reserved for us: it is awaited (within
            // the conversation's limit) so that it reaches the queue instead of being lost for a month.
            if (ShuttingDown.load() != 0 && c->step != SentGetWork) return kShutdownSeen;
            ssize_t n = recv(c->socket, c->receive, sizeof c->receive, MSG_DONTWAIT);
            if (n == 0) return kServerClosed;
            if (n > 0) {
                c->fill = static_cast<int>(n);
                c->position = 0;
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return kReceiveError;
            if (NowSeconds() - c->startTime >= kConversationSeconds) {
                PrintOutput("Server: Timeout on client\n");
                return kConversationTimeout;
            }
            // Nothing yet: wait a little for data, then look at the clock and the shutdown flag again.
            pollfd entry{c->socket, POLLIN, 0};
            (void)poll(&entry, 1, kSocketWaitSliceMilliseconds);
        }
        while (c->position < c->fill) {
            if (static_cast<int>(c->line.size()) >= kMaxAnswerLine) {
                ReportLine("Server: Input line too long\n");
                return kAnswerTooLong;
            }
            char byte = c->receive[c->position++];
            if (byte == '\r') continue;
            if (byte == '\n' || byte == '\0') return 0;
            c->line += byte;
        }
    }
}

bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// "Err=" with one of the signature check's codes: the server found the line itself damaged, so
// sending it again can never succeed.
bool IsDamagedLineAnswer(const std::string& answer) {
    return answer == "Err=" + std::to_string(kSignatureBadValue) ||
           answer == "Err=" + std::to_string(kSignatureBadVersion) ||
           answer == "Err=" + std::to_string(kSignatureMissing);
}

// The queue is topped up to 16 lines, or to what "MaxExponents" lets it hold: a unit asked for beyond
// that would be reserved on the server for a month and then refused here.
int QueueWorkTarget() {
    int most = GetSettingInt("MaxExponents", 20);
    return most < kQueueTarget ? most : kQueueTarget;
}

// The password text of a stored value (a notice of the outbox, or the "Password" setting). A value
// that cannot be opened counts as no password and is reported once for each stored text, not at every
// conversation.
std::string OpenPassword(const std::string& stored, bool isSetting) {
    std::string password;
    PasswordState state = UnprotectPassword(stored, &password);
    if (state == PasswordState::Unreadable && reportedUnreadable != stored) {
        reportedUnreadable = stored;
        PrintOutput(isSetting ? kUnreadableSetting : kUnreadableNotice);
    }
    if (state == PasswordState::Clear && isSetting) StorePassword(password);  // not left on disk in clear
    return password;
}

void PasswordStep(Conversation* c) {
    std::string notice, password;
    if (GetOutboxPassword(&notice)) {
        password = OpenPassword(notice, false);
        c->passwordFromOutbox = true;
    } else {
        password = OpenPassword(GetSettingText("Password"), true);
        c->passwordFromOutbox = false;
    }
    char text[32];
    std::snprintf(text, sizeof text, "PASS=%08x\n", PasswordCheckValue(password));
    Send(c, text);
    c->step = SentPass;
}

// Sends the next RESULT, GETWORK or CONFIRM line; true when "END" was sent instead. A shutdown ends
// the conversation here, after the answer just handled: work already handed out is never left unread.
bool NextItem(Conversation* c) {
    std::string line;
    if (ShuttingDown.load() != 0) {
        Send(c, "END\n");
        return true;
    }
    if (GetFirstOutboxResult(&line)) {
        Send(c, ("RESULT=" + line + "\n").c_str());
        c->step = SentResult;
        return false;
    }
    if (GetQueueCount() < QueueWorkTarget() && !c->queueFull && ShuttingDown.load() == 0) {
        SendF(c, "GETWORK=%ld\n", GetSettingInt("WorkPower"));
        c->step = SentGetWork;
        return false;
    }
    if (GetQueueLine(c->confirmIndex, &line)) {
        std::string text = "CONFIRM=" + line;
        AppendSignature(&text);
        Send(c, text.c_str());
        c->confirmedLine = line;
        c->step = SentConfirm;
        return false;
    }
    Send(c, "END\n");
    return true;
}

void SendSettingLine(Conversation* c, const char* prefix, const char* key) {
    Send(c, (std::string(prefix) + GetSettingText(key) + "\n").c_str());
}

// The compute thread may have removed lines (a finished item) or rewritten line 0 since the CONFIRM
// went out, so the withdrawn line is looked for where it was or, shifted down, below; only that text
// is removed, never a line that slid into its place. The walk goes on from where it was found: the
// next line has moved into that place. When it is gone or rewritten (the running item), nothing is
// removed and the walk goes on from the same index.
void WithdrawConfirmedLine(Conversation* c) {
    for (int index = c->confirmIndex; index >= 0; --index) {
        if (RemoveWorkItemIfUnchanged(index, c->confirmedLine)) {
            c->confirmIndex = index;
            return;
        }
    }
}

// Acts on one answer: 0 to read the next one, 1 when the conversation ended with "END", or a code.
int HandleAnswer(Conversation* c) {
    const std::string& answer = c->line;
    bool ok = answer == "OK";
    switch (c->step) {
        case SentId:
            if (StartsWith(answer, "ID=")) {
                // Digits up to the first non-digit; an over-long number wraps like a 32-bit word.
                uint32_t number = 0;
                for (size_t i = 3; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
                    number = number * 10u + static_cast<uint32_t>(answer[i] - '0');
                SetSettingInt("UserID", static_cast<int32_t>(number));
                SendF(c, "ID=%ld\n", static_cast<int32_t>(number));
                return 0;
            }
            if (ok) {
                PasswordStep(c);
                return 0;
            }
            ReportLine(("Wrong identification, please send an email to " + ContactAddress() + "\n").c_str());
            return kIdentificationRefused;
        case SentPass:
            if (!ok) {
                ReportLine("Wrong password: unauthorized access\n");
                return kPasswordRefused;
            }
            if (c->passwordFromOutbox) {
                RemoveOutboxPassword();
                PasswordStep(c);
                return 0;
            }
            {
                char text[128];
                std::snprintf(text, sizeof text, "INFO=%d,%d,%d,%d,%d\n", 0, GetSettingInt("CpuType"),
                              GetSettingInt("CpuSpeed"), GetSettingInt("CpuNumber"), GetSettingInt("Cpus"));
                Send(c, text);
            }
            c->step = SentInfo;
            return 0;
        case SentInfo:
            if (!ok) {
                ReportLine("Bad informations\n");
                return kInfoRefused;
            }
            SendSettingLine(c, "USER=", "UserName");
            c->step = SentUser;
            return 0;
        case SentUser:
            if (!ok) return kUserRefused;
            SendSettingLine(c, "MAIL=", "UserEmailAddr");
            c->step = SentMail;
            return 0;
        case SentMail:
            if (!ok) return kMailRefused;
            SendSettingLine(c, "TEAM=", "TeamName");
            c->step = SentTeam;
            return 0;
        case SentTeam:
            if (!ok) return kTeamRefused;
            break;
        case SentResult:
            if (!ok && IsDamagedLineAnswer(answer)) {
                // One damaged line would otherwise stop every upload and every fetch of work for good.
                std::string line;
                if (GetFirstOutboxResult(&line) && MoveFirstOutboxResultToRefused(line)) {
                    ReportLine(("The work server refused a damaged result line (" + answer + "); it was moved to " +
                                kRefusedFileName + ": " + line.substr(0, 80) + "\n")
                                   .c_str());
                } else {
                    ReportLine("The work server refused a damaged result line, and it cannot be moved to "
                               "REFUSED.TXT; it stays in LOG.TXT\n");
                }
                UploadRequest.store(1);  // the server has closed this conversation: the rest goes next
                return kResultRefused;
            }
            if (!ok) {
                ReportLine("Cannot send line to the server\n");
                ReportLine(("Please contact " + ContactAddress() + "\n").c_str());
                return kResultRefused;
            }
            RemoveFirstOutboxResult();
            break;
        case SentGetWork: {
            if (!StartsWith(answer, "VELTO=")) return kNoWorkLine;
            int check = CheckSignature(answer.c_str());
            if (check != 0) return check;
            size_t blank = answer.find(' ', std::strlen("VELTO="));
            // What AddWorkItem does, with its outcome: a queue held below 16 lines by "MaxExponents"
            // would otherwise have every further GETWORK reserve a unit that is then dropped.
            if (QueueWorkLine(answer.substr(0, blank).c_str())) {
                if (ShuttingDown.load() == 0) StartComputation();
            } else {
                PrintOutput("Range truncated.  Maximum number of exponents exceeded.\n");
                c->queueFull = true;
            }
            break;
        }
        case SentConfirm:
            if (ok) {
                ++c->confirmIndex;
            } else if (StartsWith(answer, "REMOVE=")) {
                WithdrawConfirmedLine(c);
                // In network mode the queue holds the server's units only; a user's own item goes too,
                // and the user must be able to see what went and why.
                ReportLine(("Removed from the queue: " + c->confirmedLine +
                            " (the work server does not know it; in network mode the queue holds only its work)\n")
                               .c_str());
            } else {
                return kConfirmRefused;
            }
            break;
        default:
            return kConfirmRefused;
    }
    return NextItem(c) ? 1 : 0;
}

}  // namespace

uint32_t PasswordCheckValue(const std::string& password) { return LineCrc(password); }

std::string MaskProtocolLine(const std::string& line) {
    if (StartsWith(line, "PASS=")) return "PASS=********";
    return line;
}

int ClientConversation(int socket) {
    Conversation conversation;
    Conversation* c = &conversation;
    c->socket = socket;
    c->startTime = NowSeconds();
    c->verbose = GetSettingInt("Verbose") != 0;
    SendF(c, "ID=%ld\n", GetSettingInt("UserID"));
    c->step = SentId;
    for (;;) {
        if (ShuttingDown.load() != 0 && c->step != SentGetWork) return 0;
        int read = ReadAnswerLine(c);
        if (read == kShutdownSeen) return 0;
        if (read != 0) return read;
        if (c->verbose) AppendDebugFile(("C:" + MaskProtocolLine(c->line) + "\n").c_str());
        int handled = HandleAnswer(c);
        if (handled == 1) return 0;
        if (handled != 0) return handled;
    }
}
