// Standard output for the batch tool: every write checked, so that a full disk or a closed
// descriptor is a failure with a message rather than a quiet success.
#pragma once

#include <streambuf>
#include <string>

namespace tonebank::cli {

// A buffer in front of file descriptor 1 that remembers the first write that failed. Installed
// under std::cout for the whole run; whatever is written after a failure is dropped.
class CheckedOutputBuffer : public std::streambuf {
  public:
    CheckedOutputBuffer();
    CheckedOutputBuffer(const CheckedOutputBuffer&) = delete;
    CheckedOutputBuffer& operator=(const CheckedOutputBuffer&) = delete;

    // Writes out what is buffered; false when this or any earlier write failed.
    bool flushAll();
    // The errno of the first failed write, 0 while none has failed.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type ch) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    bool writeOut(const char* text, std::size_t count);

    static constexpr std::size_t kBufferBytes = 1 << 16;
    char buffer_[kBufferBytes];
    int error_ = 0;
    // On a terminal each line goes out as it ends, so that it keeps its place among the lines
    // on stderr.
    bool lineBuffered_;
};

// Puts a CheckedOutputBuffer under std::cout for as long as it lives.
class CheckedStandardOutput {
  public:
    CheckedStandardOutput();
    ~CheckedStandardOutput();
    CheckedStandardOutput(const CheckedStandardOutput&) = delete;
    CheckedStandardOutput& operator=(const CheckedStandardOutput&) = delete;

    // The status a command ends with once its output is out: `status` when every write went
    // through, else `failureStatus` after one line on stderr saying that standard output could
    // not be written and why.
    int finish(int status, int failureStatus, const std::string& who);

  private:
    CheckedOutputBuffer buffer_;
    std::streambuf* previous_;
};

}  // namespace tonebank::cli
