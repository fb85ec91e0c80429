// custom_streams.h - streams whose seeks or writes fail on purpose, for the code that runs only
// when the host fails.
//
// They are made with fopencookie where the C library has it; elsewhere none can be made, and the
// tests that need one are skipped.
#ifndef PELLMOR_TESTS_CUSTOM_STREAMS_H
#define PELLMOR_TESTS_CUSTOM_STREAMS_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

/// True when this host's C library can make the streams below.
bool custom_streams_available();

/// A stream `size` bytes long, made only to be measured, on which every seek relative to
/// `failing_whence` (SEEK_SET, SEEK_CUR or SEEK_END) fails and every other seek succeeds. Null
/// where none can be made.
std::FILE* stream_failing_seeks(std::int64_t size, int failing_whence);

/// A stream on which every write fails, adding one to `*attempts` for each write that reaches
/// it. Null where none can be made.
std::FILE* sink_failing_writes(int* attempts);

/// A stream that keeps every byte written to it in `*written`, and after each write that reaches
/// it calls `after_write` with them all, so that a test can change what the program meets next.
/// Null where none can be made.
std::FILE* sink_watching_writes(std::string* written,
                                const std::function<void(const std::string&)>& after_write);

#endif
