// Records what is printed to the output pane while it lives: completed lines in append mode and the
// lines written in overwrite mode, in order.
#pragma once
#include <string>
#include <vector>

class PaneCapture {
public:
    PaneCapture();
    ~PaneCapture();

    // Every line printed, completed or overwritten, in order.
    std::vector<std::string> Lines() const;
    // All lines joined with "\n" after each.
    std::string Text() const;
    // True when some line contains `fragment`.
    bool Contains(const std::string& fragment) const;
    int Count(const std::string& fragment) const;
    std::string Title() const;
    void Clear();
};
