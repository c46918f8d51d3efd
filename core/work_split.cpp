// Splitting one range item into parts of about equal work.
#include "core/work_split.h"

#include <algorithm>
#include <cmath>

#include "core/work_queue.h"

namespace {

// How fast the work per value grows with the value: about x^degree. A search with more free terms
// tries more combinations below each value. Measured on (5,1,4) with n kept (modes Same and Exact):
// the time per value grows like x^4 to x^5 at 2000 … 3500, so m + n − 1; in mode Best n drops after
// the first findings and later values cost less, so one less. AVL items grow like x^(terms − 1)
// (x^2.2 measured for three terms). The degrees are rough: a wrong one only makes the parts less
// even, never covers a value twice or not at all.
constexpr uint32_t kMaxDegree = 6;

uint32_t WorkDegree(const WorkItem& item) {
    int64_t degree = 0;
    switch (item.kind) {
        case Sum:
        case Fast:
            degree = int64_t{item.leftTerms} + std::min(item.rightTerms, 64u) - (item.variant == Best ? 2 : 1);
            break;
        case Add:
            degree = int64_t{item.terms} - 1;
            break;
        case Quarn:
            degree = 3;  // i, j and k below n
            break;
        default:
            degree = 1;
            break;
    }
    return static_cast<uint32_t>(std::clamp<int64_t>(degree, 0, kMaxDegree));
}

}  // namespace

std::vector<uint32_t> SplitBoundaries(uint32_t first, uint32_t end, uint32_t parts, uint32_t degree) {
    std::vector<uint32_t> bounds(parts + 1);
    bounds[0] = first;
    bounds[parts] = end;
    const uint64_t span = uint64_t{end} - first;
    const double exponent = degree + 1.0;
    const double low = std::pow(static_cast<double>(first), exponent);
    const double high = std::pow(static_cast<double>(end), exponent);
    for (uint32_t i = 1; i < parts; ++i) {
        uint64_t at = first + span * i / parts;  // equal numbers of values
        if (degree > 0) {
            double x = std::pow(low + (high - low) * i / parts, 1.0 / exponent);
            at = std::isfinite(x) ? static_cast<uint64_t>(std::llround(x)) : at;
        }
        // Every part keeps at least one value, whatever the rounding did.
        uint64_t lowest = uint64_t{bounds[i - 1]} + 1, highest = uint64_t{end} - (parts - i);
        bounds[i] = static_cast<uint32_t>(std::clamp(at, lowest, highest));
    }
    return bounds;
}

bool SplitWorkLine(const std::string& line, uint32_t parts, std::vector<std::string>* out,
                   std::string* message) {
    out->clear();
    message->clear();
    WorkItem item;
    if (ParseWorkLine(line, &item, message) == NoWork) return false;
    if (parts == 0) {
        *message = "The number of parts must be at least 1.\n";
        return false;
    }
    if (item.start >= item.end) {
        *message = "No range to split in " + line + "\n";
        return false;
    }
    uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(parts, uint64_t{item.end} - item.start));
    std::vector<uint32_t> bounds = SplitBoundaries(item.start, item.end, count, WorkDegree(item));
    const bool hasCurrent = item.kind == Sum || item.kind == Fast;
    for (uint32_t i = 0; i < count; ++i) {
        WorkItem part = item;
        part.start = bounds[i];
        part.end = bounds[i + 1];
        if (hasCurrent)
            part.current = item.current >= part.start && item.current < part.end ? item.current : part.start;
        std::string text = FormatWorkItem(part);
        WorkItem check;
        if (ParseWorkLine(text, &check, message) == NoWork) {
            out->clear();
            return false;
        }
        out->push_back(text);
    }
    return true;
}
