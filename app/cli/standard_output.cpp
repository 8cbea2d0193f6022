/*
 * Puts a buffer of its own under std::cout, so that a failed write to standard output is noticed
 * and becomes an exit status. Text gathers in the buffer and leaves through writeOut, which keeps
 * the first error; after that nothing more is written and every flush fails. Call finish when the
 * output is complete: the destructor flushes too, but tells no one of a failure.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace tonebank::cli {

// On a terminal text goes out with each newline; into a file or pipe it waits for a full buffer or
// a flush.
CheckedOutputBuffer::CheckedOutputBuffer() : lineBuffered_(::isatty(STDOUT_FILENO) == 1) {
    setp(buffer_, buffer_ + kBufferBytes);
}

// write may take only part of the text, so the loop goes on from where it stopped, and starts
// again after a signal.
bool CheckedOutputBuffer::writeOut(const char* text, std::size_t count) {
    while (count > 0 && error_ == 0) {
        const ssize_t n = ::write(STDOUT_FILENO, text, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of nothing sets no errno; EIO stands in, so the loop ends with an error on
            // record.
            error_ = n < 0 ? errno : EIO;
            break;
        }
        text += n;
        count -= static_cast<std::size_t>(n);
    }
    return error_ == 0;
}

bool CheckedOutputBuffer::flushAll() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    writeOut(pbase(), pending);
    // The buffer is emptied even after a failure: the pending text is dropped, and error_ still
    // tells of it.
    setp(buffer_, buffer_ + kBufferBytes);
    return error_ == 0;
}

CheckedOutputBuffer::int_type CheckedOutputBuffer::overflow(int_type ch) {
    if (!flushAll()) return traits_type::eof();
    // Called with eof there is no character to store, only the flush, and not_eof reports success.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    if (lineBuffered_ && traits_type::to_char_type(ch) == '\n' && !flushAll()) {
        return traits_type::eof();
    }
    return ch;
}

std::streamsize CheckedOutputBuffer::xsputn(const char* text, std::streamsize count) {
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (count <= room) {
        std::memcpy(pptr(), text, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        if (lineBuffered_ && std::memchr(text, '\n', static_cast<std::size_t>(count)) &&
            !flushAll()) {
            // A count short of what was asked makes std::cout set its badbit, which finish looks
            // at.
            return 0;
        }
        return count;
    }
    // Too large for what is left: out with the buffer, then the text straight from where it is.
    if (!flushAll() || !writeOut(text, static_cast<std::size_t>(count))) return 0;
    return count;
}

int CheckedOutputBuffer::sync() {
    return flushAll() ? 0 : -1;
}

CheckedStandardOutput::CheckedStandardOutput() : previous_(std::cout.rdbuf(&buffer_)) {}

CheckedStandardOutput::~CheckedStandardOutput() {
    buffer_.flushAll();
    // std::cout outlives this object and must not be left pointing at its buffer.
    std::cout.rdbuf(previous_);
}

int CheckedStandardOutput::finish(int status, int failureStatus, const std::string& who) {
    std::cout.flush();
    // Both are asked, as the stream can have failed without an errno in the buffer; the message
    // then falls back to general words.
    if (buffer_.flushAll() && std::cout.good()) return status;
    const int error = buffer_.error();
    std::cerr << who << ": cannot write to standard output: "
              << (error != 0 ? std::strerror(error) : "the output failed") << "\n";
    return failureStatus;
}

}  // namespace tonebank::cli
