// Checks and comparison of task outputs, and the results store's text.
#include "boinc/tools/task_output.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/signature.h"
#include "core/work_queue.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// The text a signature covers: everything before " S3:".
std::string Unsigned(const std::string& line) { return line.substr(0, line.find(" S3:")); }

bool ReadNumber(const std::string& text, size_t* at, uint32_t* value) {
    size_t start = *at;
    uint64_t v = 0;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && v <= UINT32_MAX)
        v = v * 10 + uint32_t(text[(*at)++] - '0');
    if (*at == start || v > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// What a done line of this item's kind starts with, before the value or range.
std::string DonePrefix(const WorkItem& item) {
    auto pair = [](uint32_t a, uint32_t b, const char* close) {
        std::string text(1, '(');
        text.append(std::to_string(a)).append(1, ',').append(std::to_string(b)).append(close);
        return text;
    };
    switch (item.kind) {
        case Sum:
        case Fast:
            return pair(item.power, item.leftTerms, ",");  // the right terms change after a finding
        case Add:
            return pair(item.power, item.terms, ") ");
        case Quarn:
            return pair(item.power, item.variant, ") ");
        case Velto:
            return std::string("Velto").append(std::to_string(item.variant)).append(1, ' ');
        default:
            return "?";
    }
}

// The values of a done line's text (before " done in "): "V" or "A-B".
bool DoneRange(const WorkItem& item, const std::string& head, uint32_t* first, uint32_t* last) {
    std::string prefix = DonePrefix(item);
    if (head.compare(0, prefix.size(), prefix) != 0) return false;
    size_t at = prefix.size();
    if (item.kind == Sum || item.kind == Fast) {
        uint32_t n;
        if (!ReadNumber(head, &at, &n) || head.compare(at, 2, ") ") != 0) return false;
        at += 2;
    }
    if (!ReadNumber(head, &at, first)) return false;
    *last = *first;
    if (at < head.size() && head[at] == '-') {
        ++at;
        if (!ReadNumber(head, &at, last) || *last < *first) return false;
    }
    return at == head.size();
}

// A done line's text with the seconds taken out: "... done in 3 seconds (4 candidates)" →
// "... done (4 candidates)".
std::string WithoutSeconds(const std::string& text) {
    const std::string lead = " done in ", tail = " seconds";
    size_t at = text.find(lead);
    if (at == std::string::npos) return text;
    size_t digits = at + lead.size(), end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits || text.compare(end, tail.size(), tail) != 0) return text;
    return text.substr(0, at) + " done" + text.substr(end + tail.size());
}

// Takes "_<digits>" off the end of `name`; false when it does not end so.
bool DropNumberSuffix(std::string* name, const char* lead = "_") {
    size_t end = name->size(), at = end;
    while (at > 0 && (*name)[at - 1] >= '0' && (*name)[at - 1] <= '9') --at;
    size_t leadLength = std::char_traits<char>::length(lead);
    if (at == end || at < leadLength + 1 || name->compare(at - leadLength, leadLength, lead) != 0)
        return false;
    name->resize(at - leadLength);
    return true;
}

}  // namespace

bool ParseTaskOutput(const std::string& unitLine, const std::string& outputText, TaskOutput* out,
                     std::string* why) {
    *out = {};
    WorkItem item;
    std::string message;
    if (ParseWorkLine(unitLine, &item, &message) == NoWork || item.start >= item.end) {
        *why = "the unit " + unitLine + " is not a range item";
        return false;
    }
    for (const std::string& line : Lines(outputText)) {
        if (CheckSignature(line.c_str()) != 0) {
            *why = "the line \"" + line + "\" is not signed or its signature does not verify";
            return false;
        }
        std::string text = Unsigned(line);
        size_t done = text.find(" done in ");
        if (done == std::string::npos) {
            out->findings.push_back(text);
            continue;
        }
        uint32_t first, last;
        if (!DoneRange(item, text.substr(0, done), &first, &last)) {
            *why = "the done line \"" + line + "\" is not one of the unit's search";
            return false;
        }
        out->covered.emplace_back(first, last);
        out->doneKeys.push_back(WithoutSeconds(text));
    }
    std::vector<std::pair<uint32_t, uint32_t>> ranges = out->covered;
    std::sort(ranges.begin(), ranges.end());
    uint64_t next = item.start;  // the lowest value not yet covered
    for (const auto& [first, last] : ranges) {
        if (first > next) break;
        next = std::max<uint64_t>(next, uint64_t{last} + 1);
    }
    if (ranges.empty() || ranges.front().first != item.start || next != item.end ||
        ranges.back().second >= item.end) {
        *why = "the done lines do not cover exactly " + std::to_string(item.start) + " … " +
               std::to_string(item.end - 1);
        return false;
    }
    return true;
}

bool SameTaskResults(const TaskOutput& a, const TaskOutput& b) {
    auto distinct = [](const std::vector<std::string>& lines) {
        return std::set<std::string>(lines.begin(), lines.end());
    };
    if (distinct(a.findings) != distinct(b.findings)) return false;
    bool blocks = false;
    for (const std::string& key : a.doneKeys) blocks = blocks || key.find('-') != std::string::npos;
    for (const std::string& key : b.doneKeys) blocks = blocks || key.find('-') != std::string::npos;
    if (!blocks) return distinct(a.doneKeys) == distinct(b.doneKeys);
    // The two are valid for the same unit, so their done lines cover the same values.
    return true;
}

std::string SearchKey(const std::string& unitLine) {
    WorkItem item;
    std::string message;
    if (ParseWorkLine(unitLine, &item, &message) == NoWork) return {};
    auto n = [](uint32_t v) { return std::string(1, '-').append(std::to_string(v)); };
    switch (item.kind) {
        case Sum:
            return "SUM" + n(item.power) + n(item.leftTerms) + n(item.rightTerms) + n(item.variant) +
                   n(item.limit);
        case Fast:
            return "FAST" + n(item.power) + n(item.leftTerms) + n(item.rightTerms) + n(item.variant) +
                   n(item.limit);
        case Add:
            return "ADD" + n(item.power) + n(item.terms);
        case Quarn:
            return "QUARN" + n(item.power) + n(item.variant);
        case Velto:
            return "VELTO" + n(item.variant);
        default:
            return {};
    }
}

std::string StoreWithUnit(const std::string& storeText, const std::string& unitName,
                          const std::vector<std::string>& findings) {
    const std::string tag = " # " + unitName;
    std::string out;
    for (const std::string& line : Lines(storeText)) {
        if (line.size() >= tag.size() && line.compare(line.size() - tag.size(), tag.size(), tag) == 0)
            continue;
        out += line + "\n";
    }
    for (const std::string& finding : findings) out += finding + tag + "\n";
    return out;
}

std::string UnitNameFromOutputFile(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!DropNumberSuffix(&name)) return {};  // the file's number
    DropNumberSuffix(&name, "_r");            // the random part, where the server adds one
    if (!DropNumberSuffix(&name)) return {};  // the replica's number
    return name;
}
