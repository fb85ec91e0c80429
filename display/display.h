// display.h - how the texts that come from outside reach the output.
//
// Every byte that the program prints but did not write itself comes from the slave file (its
// texts), from the path, or from the program's name as it was started. Each such text reaches
// its stream through one of the two functions here, so that how it is shown is decided in one
// place.
#ifndef PELLMOR_DISPLAY_DISPLAY_H
#define PELLMOR_DISPLAY_DISPLAY_H

#include <cstdio>

/// Writes `text`, a zero-terminated text read from the slave file, to `out`. Writes nothing once
/// a write to `out` has failed.
void print_slave_text(std::FILE* out, const char* text);

/// Writes `path`, a path or the program's name as given on the command line, to `out`.
void print_path(std::FILE* out, const char* path);

#endif
