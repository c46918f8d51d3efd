// Queue files of any bytes: every item that parses obeys the validation rules and reads back the same
// from the line it is written as; invalid lines leave the file, valid ones stay byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/work_queue.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

void CheckRules(const WorkItem& item) {
    switch (item.kind) {
        case Sum:
        case Fast:
            FUZZ_CHECK(item.power >= 2 && item.power <= 4095);
            FUZZ_CHECK(item.start >= 2 && item.start < item.end);
            FUZZ_CHECK(item.current >= item.start && item.current < item.end);
            FUZZ_CHECK(item.rightTerms <= 6000);
            if (item.variant != Exact) FUZZ_CHECK(item.leftTerms >= 1 && item.leftTerms < item.power);
            if (item.kind == Fast) FUZZ_CHECK(item.limit != 0);
            break;
        case Add:
            FUZZ_CHECK(item.power >= 2 && item.power <= 4095 && item.terms >= 2 && item.terms <= 255);
            FUZZ_CHECK(item.memoryMB != 0);
            break;
        case Quarn:
            FUZZ_CHECK(item.power == 5 && item.start < item.end);
            break;
        case Velto:
            FUZZ_CHECK(item.start < item.end);
            break;
        default:
            FUZZ_CHECK(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFreshFuzzFolder();
    WriteFuzzFile("WORKSUM.INI", data, size);
    int before = GetQueueCount();
    FUZZ_CHECK(before >= 0 && before <= 128);
    int index = 0;
    WorkItem item;
    while (ParseWorkItem(index, &item) != NoWork) {
        CheckRules(item);
        std::string formatted = FormatWorkItem(item), message;
        WorkItem again;
        FUZZ_CHECK(ParseWorkLine(formatted, &again, &message) == item.kind);
        FUZZ_CHECK(FormatWorkItem(again) == formatted);
        ++index;
    }
    FUZZ_CHECK(GetQueueCount() == index);
    // What is left on disk is exactly the valid lines.
    if (index < before) {
        std::string disk = ReadFuzzFile("WORKSUM.INI"), expected;
        for (int i = 0; i < index; ++i) {
            std::string line;
            FUZZ_CHECK(GetQueueLine(i, &line));
            expected += line + "\r\n";
        }
        FUZZ_CHECK(disk == expected);
    }
    return 0;
}
