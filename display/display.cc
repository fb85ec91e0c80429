// display.cc - how the texts that come from outside reach the output.
#include "display/display.h"

void print_slave_text(std::FILE* out, const char* text) {
    // A report whose output is gone stops here, however many texts are left to print.
    if (std::ferror(out))
        return;
    std::fputs(text, out);
}

void print_path(std::FILE* out, const char* path) {
    std::fputs(path, out);
}
