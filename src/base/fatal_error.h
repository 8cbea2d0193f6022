// The one exception type of the program: an error that ends the run with a message on the screen.
#pragma once

#include <stdexcept>
#include <string>

namespace tonebank {

// Raised where an operation cannot go on; `main` shows `message` and `where` on the fatal-error
// screen and exits with status 1.
class FatalError : public std::runtime_error {
  public:
    FatalError(std::string message, std::string where)
        : std::runtime_error(message), message_(std::move(message)), where_(std::move(where)) {}

    const std::string& message() const { return message_; }
    const std::string& where() const { return where_; }

  private:
    std::string message_;
    std::string where_;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kBadRecordNumber = "Bad record number";
inline constexpr const char* kPathFileAccessError = "Path/File access error";
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kPermissionDenied = "Permission denied";

}  // namespace tonebank
