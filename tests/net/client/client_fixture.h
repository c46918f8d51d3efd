// Shared set-up of the client tests: a temporary working folder with settings, queue and outbox
// files, the output pane captured, and the compute thread kept from starting when work is queued.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/net/client/script_server.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes the files before the program first reads them (each test runs in its own process).
    void WriteSettings(const std::string& extraLines = "");
    void WriteQueue(const std::vector<std::string>& lines);
    void WriteOutbox(const std::vector<std::string>& lines);

    std::vector<std::string> QueueLines();
    std::vector<std::string> OutboxLines();

    // Runs one conversation against the server on a fresh loopback connection.
    int Converse(const ScriptServer& server);

    TempWorkFolder folder;
    PaneCapture pane;
};

// Queue lines "VELTO=20,<first + i>,<first + i + 1>,0" for i < count.
std::vector<std::string> VeltoLines(int first, int count);

// A well-behaved work server: hands out user number 77, accepts everything, answers GETWORK with a
// signed Velto item and CONFIRM with OK, except the CONFIRMs whose numbers (from 0) are in removeAt.
struct FakeWorkServer {
    std::vector<int> removeAt;
    int nextStart = 5000;
    int confirms = 0;
    ServerReply operator()(const std::string& line, int index);
};
