// scratch.h - a temporary folder of this test process's own, for the files the tests make.
#ifndef PELLMOR_TESTS_SCRATCH_H
#define PELLMOR_TESTS_SCRATCH_H

#include <string>

/// A path in this test process's own temporary folder, made new at the first call (never one
/// an earlier process left) and removed with its files when the process ends. `name` and the
/// path are UTF-8 on every host.
std::string scratch_path(const std::string& name);

#endif
