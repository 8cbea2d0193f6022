// libsndfile's errors in this tool's words, for the commands that read or write recordings.
#pragma once

#include <sndfile.h>

#include <cstring>
#include <string>

namespace tonebank::cli {

// What libsndfile's error `code` means for the file it was given; `systemError` is the errno
// that stands behind a system error (0 when there is none to tell).
inline std::string soundFileProblem(int code, int systemError) {
    switch (code) {
        case SF_ERR_UNRECOGNISED_FORMAT:
            return "it is not a recording in a format libsndfile reads (WAV, AIFF, FLAC, Ogg...)";
        case SF_ERR_MALFORMED_FILE:
            return "it is damaged: its header does not fit its data";
        case SF_ERR_UNSUPPORTED_ENCODING:
            return "its samples are in an encoding libsndfile can't read";
        case SF_ERR_SYSTEM:
            return systemError != 0 ? std::strerror(systemError) : "the system refused it";
        default:
            return "libsndfile can't read or write it";
    }
}

}  // namespace tonebank::cli
