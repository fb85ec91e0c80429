// scan_main.cc - pellmor-scan's entry point.
//
// On Windows the command line arrives in UTF-16 and standard output translates line feeds; the
// entry point there hands the arguments on as WTF-8, so that a name that is not valid UTF-16 can
// still be named, and puts the output streams in binary mode, so that every format holds the
// same bytes as on any other host.
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cwchar>
#include <string>
#include <vector>

#include "slave/windows_paths.h"
#endif

#include "cli/scan.h"

#if defined(_WIN32)

int wmain(int argc, wchar_t** wargv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(wtf8_of_wide(wargv[i], std::wcslen(wargv[i])));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return run_scan(argc, argv.data(), stdout, stderr);
}

#else

int main(int argc, char** argv) {
    return run_scan(argc, argv, stdout, stderr);
}

#endif
