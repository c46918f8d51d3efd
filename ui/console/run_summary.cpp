// End-of-run summary of powerhunt-cli: counts taken in front of the search drivers, findings read back
// from the part of the results file this run appended.
#include "ui/console/run_summary.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "core/compute_thread.h"
#include "core/results.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

// Written by the compute thread, read by the main thread after that thread has ended.
std::atomic<long long> itemsSearched{0};
std::atomic<long long> valuesSearched{0};
SearchDriver countedDrivers[kWorkKindCount];
long long startMilliseconds = 0;
long long resultsOffset = 0;

int CountingDriver(WorkItem* item) {
    itemsSearched.fetch_add(1);
    uint32_t from = (item->kind == Sum || item->kind == Fast) ? item->current : item->start;
    if (item->end > from) valuesSearched.fetch_add(item->end - from);
    return countedDrivers[item->kind](item);
}

long long FileSize(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

std::vector<std::string> ResultLinesSince(long long offset) {
    std::vector<std::string> lines;
    FILE* f = std::fopen(kResultsFileName, "rb");
    if (!f) return lines;
    if (std::fseek(f, offset, SEEK_SET) != 0) offset = 0;
    // A long run appends many megabytes of done lines: read in large pieces, not by character.
    std::string text;
    char buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, got);
    std::fclose(f);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t stop = end > at && text[end - 1] == '\r' ? end - 1 : end;
        lines.emplace_back(text, at, stop - at);
        at = end + 1;
    }
    return lines;
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The line without its signature " S3:XXXXXXXX" and what follows it.
std::string WithoutSignature(const std::string& line) {
    for (size_t at = line.find(" S"); at != std::string::npos; at = line.find(" S", at + 1)) {
        size_t colon = line.find(':', at);
        if (colon == std::string::npos || colon == at + 2 || !AllDigits(line.substr(at + 2, colon - at - 2))) continue;
        std::string hex = line.substr(colon + 1, 8);
        if (hex.size() == 8 && std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return line.substr(0, at);
    }
    return line;
}

// "133+110+84*2" as terms, runs expanded; false when the text is not such a list.
bool ParseRuns(const std::string& text, std::vector<unsigned long>* terms) {
    terms->clear();
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('+', begin);
        std::string run = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        size_t star = run.find('*');
        std::string base = run.substr(0, star);
        std::string count = star == std::string::npos ? "1" : run.substr(star + 1);
        if (!AllDigits(base) || !AllDigits(count) || base.size() > 10 || count.size() > 3) return false;
        terms->insert(terms->end(), std::strtoul(count.c_str(), nullptr, 10), std::strtoul(base.c_str(), nullptr, 10));
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    return !terms->empty();
}

std::string Side(std::vector<unsigned long> terms, const std::string& power) {
    std::sort(terms.begin(), terms.end());
    std::string text;
    for (unsigned long t : terms) text += (text.empty() ? "" : " + ") + std::to_string(t) + "^" + power;
    return text;
}

// "(k,m,n) " at the start of a line: fills k and returns the rest of the line.
bool ParseHead(const std::string& line, std::string* k, int* m, int* n, std::string* rest) {
    if (line.empty() || line[0] != '(') return false;
    size_t close = line.find(") ");
    if (close == std::string::npos) return false;
    std::string inside = line.substr(1, close - 1);
    size_t c1 = inside.find(','), c2 = inside.find(',', c1 == std::string::npos ? 0 : c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) return false;
    *k = inside.substr(0, c1);
    std::string ms = inside.substr(c1 + 1, c2 - c1 - 1), ns = inside.substr(c2 + 1);
    if (!AllDigits(*k) || !AllDigits(ms) || !AllDigits(ns) || ms.size() > 3 || ns.size() > 3) return false;
    *m = std::atoi(ms.c_str());
    *n = std::atoi(ns.c_str());
    *rest = line.substr(close + 2);
    return true;
}

// Velto's "t1+t2-t3-t4": the first m terms on the left, the others on the right.
bool WriteSigned(const std::string& text, const std::string& k, int m, int n, std::string* out) {
    std::vector<unsigned long> left, right;
    size_t begin = 0;
    for (int i = 0; i < m + n; ++i) {
        size_t end = text.find_first_of("+-", begin);
        std::string term = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (!AllDigits(term) || term.size() > 10) return false;
        (i < m ? left : right).push_back(std::strtoul(term.c_str(), nullptr, 10));
        char sign = end == std::string::npos ? 0 : text[end];
        if (i + 1 < m + n && sign != (i + 1 < m ? '+' : '-')) return false;
        if (i + 1 == m + n && end != std::string::npos) return false;
        begin = end + 1;
    }
    *out = Side(left, k) + " = " + Side(right, k);
    return true;
}

std::string CollapsedSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Duration(long long milliseconds) {
    char text[64];
    long long seconds = milliseconds / 1000;
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.2f seconds", static_cast<double>(milliseconds) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace

std::vector<std::string> FindingsWrittenOut(const std::vector<std::string>& resultLines) {
    std::vector<std::string> findings;
    std::string avlPower;  // the power of the AVL coincidence whose representations follow
    for (const std::string& raw : resultLines) {
        std::string line = WithoutSignature(raw);
        std::string k, rest, written;
        int m = 0, n = 0;
        std::vector<unsigned long> left, right;
        if (ParseHead(line, &k, &m, &n, &rest)) {
            avlPower.clear();
            size_t equals = rest.find('=');
            if (rest.rfind("at ", 0) == 0 && AllDigits(rest.substr(3))) {
                avlPower = k;  // "(k,a,b) at V": the lines "V=…" that follow are its representations
            } else if (equals != std::string::npos && ParseRuns(rest.substr(0, equals), &left) &&
                       ParseRuns(rest.substr(equals + 1), &right)) {
                findings.push_back(Side(left, k) + " = " + Side(right, k));
            } else if (WriteSigned(rest, k, m, n, &written)) {
                findings.push_back(written);
            }
        } else if (line.rfind("Quarn", 0) == 0 && line.find(':') != std::string::npos && line.find("^5") != std::string::npos) {
            avlPower.clear();
            size_t colon = line.find(':');
            findings.push_back(CollapsedSpaces(line.substr(colon + 1)) + " (" + line.substr(0, colon) + " candidate)");
        } else if (!avlPower.empty()) {
            size_t equals = line.find('=');
            std::string terms = equals == std::string::npos ? "" : line.substr(equals + 1);
            std::string note;
            size_t space = terms.find(' ');
            if (space != std::string::npos) {
                note = terms.substr(space);
                terms = terms.substr(0, space);
            }
            if (equals != std::string::npos && AllDigits(line.substr(0, equals)) && ParseRuns(terms, &right))
                findings.push_back(line.substr(0, equals) + " = " + Side(right, avlPower) + note);
            else
                avlPower.clear();
        }
    }
    return findings;
}

void BeginRunSummary() {
    startMilliseconds = SteadyMilliseconds();
    resultsOffset = FileSize(kResultsFileName);
    for (int kind = 0; kind < kWorkKindCount; ++kind) {
        countedDrivers[kind] = SearchDrivers[kind];
        SearchDrivers[kind] = CountingDriver;
    }
}

std::string RunSummaryText() {
    long long items = itemsSearched.load(), values = valuesSearched.load();
    if (items == 0) return "";  // a start on an empty queue (a worker without work) has nothing to sum up
    std::vector<std::string> findings = FindingsWrittenOut(ResultLinesSince(resultsOffset));
    char head[256];
    std::snprintf(head, sizeof head, "\nSummary: %lld item%s, %lld value%s searched in %s.\n", items,
                  items == 1 ? "" : "s", values, values == 1 ? "" : "s",
                  Duration(SteadyMilliseconds() - startMilliseconds).c_str());
    std::string text = head;
    if (findings.empty()) {
        text += "No new results in this run.\n";
    } else {
        text += findings.size() == 1 ? "Found in this run:\n" : "Found in this run (" + std::to_string(findings.size()) + "):\n";
        for (const std::string& finding : findings) text += "  " + finding + "\n";
    }
    text += "Every result is in " + CurrentFolder() + "/" + kResultsFileName + ".\n";
    return text;
}
