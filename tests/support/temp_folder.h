// A fresh working folder for one test: created under the temporary folder, made the current folder,
// with XDG_CONFIG_HOME and XDG_RUNTIME_DIR pointed inside it; removed again at the end.
#pragma once
#include <string>

class TempWorkFolder {
public:
    TempWorkFolder();
    ~TempWorkFolder();
    TempWorkFolder(const TempWorkFolder&) = delete;
    TempWorkFolder& operator=(const TempWorkFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Whole content of a file in the folder ("" when missing).
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& content) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

// Folder that holds the built programs (the build folder), for tests that run them.
std::string BuildFolder();
