// powerhunt-cli for the end-to-end test: the same program, except that a work server binds the
// loopback address (on "ServerPort") instead of every local address.
#include <string>
#include <vector>

#include "net/server/work_server.h"
#include "ui/console/startup.h"

int main(int argc, char** argv) {
    SetServerListenForTesting("127.0.0.1", -1);
    return ConsoleMain(std::vector<std::string>(argv + 1, argv + argc));
}
