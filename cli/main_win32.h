// main_win32.h - what pellmor and pellmor-scan do on Windows before and after their own main.
//
// Windows gives a program its command line in UTF-16 and translates line feeds on standard
// output. Both programs enter at wmain, which hands the arguments on as WTF-8
// (host/windows_paths.h), so that every name the system gives, one holding a lone surrogate
// too, names its file again, and puts standard output and standard error in binary mode, so
// that every output holds the same bytes as on any other host. Windows builds only.
#ifndef PELLMOR_CLI_MAIN_WIN32_H
#define PELLMOR_CLI_MAIN_WIN32_H

/// Puts standard output and standard error in binary mode, then runs `program` with wmain's
/// `argc` arguments `wargv` as WTF-8, the vector ended by a null as main's is, and returns its
/// status.
int run_with_wide_arguments(int argc, wchar_t** wargv, int (*program)(int argc, char** argv));

/// Waits for a key when the console holds no process but this one: one opened for the program
/// alone, as for a slave dropped onto it in Explorer, which closes as the program ends. A
/// console shared with a shell, and output to a pipe or a file, end at once.
void hold_own_console();

#endif
