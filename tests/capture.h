// capture.h - collects what a printing function writes to its stream.
#ifndef PELLMOR_TESTS_CAPTURE_H
#define PELLMOR_TESTS_CAPTURE_H

#include <cstdio>
#include <functional>
#include <string>

/// Runs `print` on a temporary stream and returns every byte it wrote.
std::string capture_output(const std::function<void(std::FILE*)>& print);

#endif
