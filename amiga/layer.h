// layer.h - what the parts of the AmigaOS layer give each other and the Amiga's own files of the
// program: the streams set up for the Shell, files opened through dos, Ctrl-C, and the memory
// given back at exit.
#ifndef PELLMOR_AMIGA_LAYER_H
#define PELLMOR_AMIGA_LAYER_H

#include <cstdint>
#include <cstdio>

#include "amiga/amiga_os.h"

/// Sets up stdout on the Shell's output and stderr on its console, which is opened at the
/// first write to it.
void start_streams();

/// Sets up stdout and stderr both on the console window `window`, which the caller closes, for
/// a start from Workbench.
void start_streams_on(Bptr window);

/// Reads one line from the Shell's input into the `size` bytes at `line`, as a command reads the
/// answer to its template; gives the bytes read, 0 from NIL: or at the input's end.
std::size_t read_input_line(char* line, std::size_t size);

/// Flushes stdout, then closes every stream still open and the console.
void finish_streams();

/// Opens the file at `path` for reading, unbuffered, or gives null, with errno set to dos's
/// error.
std::FILE* open_dos_file(const char* path);

/// The dos file handle behind `stream` (opening the console for stderr), or 0 when it has none.
Bptr dos_handle(std::FILE* stream);

/// The columns of the console window behind the interactive handle `console`, as the console
/// answers the window status request in raw mode; 0 where it gives no answer in time.
std::size_t console_columns(Bptr console);

/// True once a Ctrl-C has stopped stdout: it is checked each time stdout's buffer is written
/// out, and what was still buffered then is dropped.
bool stopped_by_break();

/// True once a Ctrl-C has come: looks for one now, and then stops every stream's writes.
bool break_requested();

/// For each word main is given, the command's name first, whether it was written in quotes.
const bool* words_quoted();

/// Gives back every block that calloc gave and free did not take back.
void release_all_memory();

/// The program's entry point, called by the start-up on a stack of its own with the words of the
/// Shell's line, the command's name first, and the streams set up; returns the return code.
int main(int argc, char** argv);

#endif
