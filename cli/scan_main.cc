// scan_main.cc - pellmor-scan's entry point.
#include <cstdio>

#include "cli/scan.h"

int main(int argc, char** argv) {
    return run_scan(argc, argv, stdout, stderr);
}
