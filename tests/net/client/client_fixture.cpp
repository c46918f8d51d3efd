// Shared set-up of the client tests.
#include "tests/net/client/client_fixture.h"

#include <unistd.h>
#include <algorithm>

#include "core/outbox.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "net/client/client_protocol.h"

void ClientTest::SetUp() {
    // Queued work would otherwise start the compute thread, whose searches are not linked here.
    ComputeRunning.store(1);
}

void ClientTest::WriteSettings(const std::string& extraLines) {
    // The first line of a key decides its value, so the test's own lines come first.
    folder.Write(
        "POWERHUNT.INI",
        extraLines +
            "UserID=12\r\nUserName=Joe\r\nUserEmailAddr=joe@example.org\r\nTeamName=Team\r\nCpuType=7\r\n"
            "CpuSpeed=1800\r\nCpuNumber=1\r\nCpus=4\r\nWorkPower=6\r\nDIALUP=2\r\n");
}

namespace {
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}
}  // namespace

void ClientTest::WriteQueue(const std::vector<std::string>& lines) {
    folder.Write("WORKSUM.INI", JoinLines(lines));
}
void ClientTest::WriteOutbox(const std::vector<std::string>& lines) {
    folder.Write("LOG.TXT", JoinLines(lines));
}

std::vector<std::string> ClientTest::QueueLines() {
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; GetQueueLine(i, &line); ++i) lines.push_back(line);
    return lines;
}

std::vector<std::string> ClientTest::OutboxLines() {
    // The outbox keeps its lines in memory and on disk alike; the file is what survives.
    std::vector<std::string> lines;
    std::string text = folder.Read("LOG.TXT");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int ClientTest::Converse(const ScriptServer& server) {
    int fd = ConnectLoopback(server.Port());
    EXPECT_GE(fd, 0);
    int code = ClientConversation(fd);
    close(fd);
    EXPECT_TRUE(server.WaitUntilIdle(5000));  // the server has read everything the client sent
    return code;
}

std::vector<std::string> VeltoLines(int first, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("VELTO=20," + std::to_string(first + i) + "," + std::to_string(first + i + 1) + ",0");
    return lines;
}

ServerReply FakeWorkServer::operator()(const std::string& line, int) {
    ServerReply reply;
    if (line == "ID=0") {
        reply.text = "ID=77\n";
    } else if (line.rfind("GETWORK=", 0) == 0) {
        reply.text =
            Signed("VELTO=20," + std::to_string(nextStart) + "," + std::to_string(nextStart + 1) + ",0");
        ++nextStart;
    } else if (line.rfind("CONFIRM=", 0) == 0) {
        bool remove = std::find(removeAt.begin(), removeAt.end(), confirms++) != removeAt.end();
        std::string item = line.substr(8, line.find(" S3:") - 8);
        reply.text = remove ? "REMOVE=" + item + "\n" : "OK\n";
    } else if (line == "END") {
        reply.close = true;
    } else {
        reply.text = "OK\n";
    }
    return reply;
}
