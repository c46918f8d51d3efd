// Any bytes as the work server's answers to one client conversation, through a socket pair. The
// conversation must read them by the line rules, end with the code the last answer calls for, and
// change the queue, the outbox and the user number only as answers it accepted say: a refused answer
// changes nothing, no outbox line is lost and no queue line is added or removed without its answer.
//
// The first byte chooses the set-up (user number 0 or 5, 3 or 16 queue lines, "MaxExponents" 20 or
// 10); the rest is the server's side of the stream, closed after its last byte.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/password.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/work_queue.h"
#include "net/client/client_protocol.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

const char* const kNotice = "PASSWORD=old-one";  // a clear notice reads as its text
const char* const kResults[2] = {"(6,2,2) 100 done in 5 seconds S3:0123ABCD Joe",
                                 "Velto20 7 done in 3 seconds S3:89ABCDEF Joe"};

std::vector<std::string> SplitFileLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        FUZZ_CHECK(end != std::string::npos);  // every line of a rewritten file is whole
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string JoinFileLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The answers as the client's line rules cut them; `tooLong` when reading stopped at a line of 4096
// characters. A last line without its end is no answer.
std::vector<std::string> SplitAnswers(const uint8_t* data, size_t size, bool* tooLong) {
    std::vector<std::string> answers;
    std::string line;
    *tooLong = false;
    for (size_t i = 0; i < size; ++i) {
        if (line.size() >= static_cast<size_t>(kMaxAnswerLine)) {
            *tooLong = true;
            return answers;
        }
        char byte = static_cast<char>(data[i]);
        if (byte == '\r') continue;
        if (byte == '\n' || byte == '\0') {
            answers.push_back(line);
            line.clear();
        } else {
            line += byte;
        }
    }
    return answers;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string PassLine(const char* password) {
    char text[32];
    std::snprintf(text, sizeof text, "PASS=%08x", PasswordCheckValue(password));
    return text;
}

// The number of an "ID=" answer as the client takes it: digits up to the first other character.
int32_t IdOf(const std::string& answer) {
    uint32_t number = 0;
    for (size_t i = 3; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>(answer[i] - '0');
    return static_cast<int32_t>(number);
}

bool KnownCode(int code) {
    const int codes[] = {0,
                         kServerClosed,
                         kAnswerTooLong,
                         kIdentificationRefused,
                         kPasswordRefused,
                         kInfoRefused,
                         kUserRefused,
                         kMailRefused,
                         kTeamRefused,
                         kResultRefused,
                         kNoWorkLine,
                         kConfirmRefused,
                         kSignatureBadValue,
                         kSignatureBadVersion,
                         kSignatureMissing};
    for (int known : codes)
        if (code == known) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 60000) return 0;  // stays within the socket buffer
    const uint8_t setup = data[0];
    ++data;
    --size;
    EnterFreshFuzzFolder();
    unlink("DEBUG.TXT");
    unlink("REFUSED.TXT");
    ComputeRunning.store(1);  // queued work must not start the compute thread
    const int32_t firstId = (setup & 1) ? 0 : 5;
    const int queueLines = (setup & 2) ? 16 : 3;
    const int maxLines = (setup & 4) ? 10 : 20;
    std::string settings = "UserID=" + std::to_string(firstId) + "\r\nPassword=secret\r\nUserName=Joe\r\n" +
                           "WorkPower=6\r\nVerbose=1\r\nMaxExponents=" + std::to_string(maxLines) + "\r\n";
    WriteFuzzFile("POWERHUNT.INI", settings.data(), settings.size());
    std::vector<std::string> queue;
    for (int i = 0; i < queueLines; ++i)
        queue.push_back("VELTO=20," + std::to_string(i + 1) + "," + std::to_string(i + 2) + ",0");
    std::string queueText = JoinFileLines(queue);
    WriteFuzzFile("WORKSUM.INI", queueText.data(), queueText.size());
    const std::vector<std::string> outbox = {kNotice, kResults[0], kResults[1]};
    std::string outboxText = JoinFileLines(outbox);
    WriteFuzzFile("LOG.TXT", outboxText.data(), outboxText.size());

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    int buffer = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (size > 0 && send(pair[0], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) std::abort();
    shutdown(pair[0], SHUT_WR);
    std::string sentText;  // everything the client sends, read meanwhile so that it never blocks
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = recv(pair[0], chunk, sizeof chunk, 0)) > 0)
            sentText.append(chunk, static_cast<size_t>(n));
    });
    int code = ClientConversation(pair[1]);
    close(pair[1]);
    reader.join();
    close(pair[0]);

    FUZZ_CHECK(KnownCode(code));
    bool tooLong = false;
    std::vector<std::string> answers = SplitAnswers(data, size, &tooLong);
    FUZZ_CHECK(!sentText.empty() && sentText.back() == '\n');
    std::vector<std::string> sent;
    for (size_t start = 0; start < sentText.size();) {
        size_t end = sentText.find('\n', start);
        sent.push_back(sentText.substr(start, end - start));
        start = end + 1;
    }
    // Answer i answers sent line i; it was acted on when a further line went out.
    const size_t handled = sent.size() - 1;
    FUZZ_CHECK(answers.size() >= handled);
    if (code == kServerClosed) FUZZ_CHECK(answers.size() == handled && !tooLong);
    if (code == kAnswerTooLong) FUZZ_CHECK(answers.size() == handled && tooLong);
    if (code == 0) FUZZ_CHECK(sent.back() == "END");
    const size_t read = code == kServerClosed || code == kAnswerTooLong || code == 0 ? handled : handled + 1;
    FUZZ_CHECK(answers.size() >= read);

    // What the accepted answers allow, and what the client's lines look like.
    std::map<std::string, int> mayAdd, mayRemove;
    size_t resultsTaken = 0;
    bool passAccepted = false;
    int32_t expectedId = firstId;
    FUZZ_CHECK(sent[0] == "ID=" + std::to_string(firstId));
    for (size_t i = 0; i < sent.size(); ++i) {
        const std::string& line = sent[i];
        if (StartsWith(line, "CONFIRM=")) FUZZ_CHECK(CheckSignature(line.c_str()) == 0);
        if (StartsWith(line, "PASS=")) FUZZ_CHECK(line == PassLine(passAccepted ? "secret" : "old-one"));
        if (StartsWith(line, "RESULT=")) {
            FUZZ_CHECK(resultsTaken < 2 && line == std::string("RESULT=") + kResults[resultsTaken]);
        }
        if (i >= handled) break;
        const std::string& answer = answers[i];
        if (StartsWith(line, "ID=") && StartsWith(answer, "ID=")) expectedId = IdOf(answer);
        if (StartsWith(line, "PASS=") && answer == "OK") passAccepted = true;
        if (StartsWith(line, "RESULT=") && answer == "OK") ++resultsTaken;
        if (StartsWith(line, "GETWORK=") && StartsWith(answer, "VELTO=") &&
            CheckSignature(answer.c_str()) == 0) {
            std::string item = answer.substr(0, answer.find(' ', 6)).substr(0, 255);
            ++mayAdd[item];
        }
        if (StartsWith(line, "CONFIRM=") && StartsWith(answer, "REMOVE=")) {
            ++mayRemove[line.substr(8, line.find(" S3:") - 8)];
        }
    }

    // A result refused as damaged leaves the outbox for the refused-lines file.
    std::string refused;
    if (code == kResultRefused && StartsWith(sent.back(), "RESULT=")) {
        const std::string& answer = answers[handled];
        for (int damaged : {kSignatureBadValue, kSignatureBadVersion, kSignatureMissing}) {
            if (answer != "Err=" + std::to_string(damaged)) continue;
            refused = std::string(kResults[resultsTaken]) + "\r\n";
            ++resultsTaken;
        }
    }
    FUZZ_CHECK(ReadFuzzFile("REFUSED.TXT") == refused);

    // The queue: in memory as on disk, and changed only by accepted work lines and withdrawals.
    std::vector<std::string> after;
    std::string line;
    for (int i = 0; GetQueueLine(i, &line); ++i) after.push_back(line);
    FUZZ_CHECK(ReadFuzzFile("WORKSUM.INI") == JoinFileLines(after));
    FUZZ_CHECK(static_cast<int>(after.size()) <= (maxLines > queueLines ? maxLines : queueLines));
    std::map<std::string, int> before, now;
    for (const std::string& item : queue) ++before[item];
    for (const std::string& item : after) ++now[item];
    for (const auto& [item, count] : now) FUZZ_CHECK(count <= before[item] + mayAdd[item]);
    for (const auto& [item, count] : before) FUZZ_CHECK(now[item] >= count - mayRemove[item]);

    // The outbox: exactly the notice (when a PASS was accepted) and the accepted results are gone.
    std::vector<std::string> expectedOutbox;
    if (!passAccepted) expectedOutbox.push_back(kNotice);
    for (size_t r = resultsTaken; r < 2; ++r) expectedOutbox.push_back(kResults[r]);
    FUZZ_CHECK(SplitFileLines(ReadFuzzFile("LOG.TXT")) == expectedOutbox);

    FUZZ_CHECK(GetSettingInt("UserID") == expectedId);

    // Every answer read is logged once, in order; the client's own lines (its PASS value) never are.
    std::string expectedDebug;
    for (size_t i = 0; i < read; ++i) expectedDebug += "C:" + MaskProtocolLine(answers[i]) + "\r\n";
    FUZZ_CHECK(ReadFuzzFile("DEBUG.TXT") == expectedDebug);
    return 0;
}
