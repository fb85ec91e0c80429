// deep_tree.h - a chain of folders deeper than any path the host takes, made and removed
// relative to each folder, as no path reaches its bottom (POSIX hosts).
#ifndef PELLMOR_TESTS_DEEP_TREE_H
#define PELLMOR_TESTS_DEEP_TREE_H

#include <string>

/// Makes `depth` folders named "d", each in the one before, below the folder `top`, and a file
/// `file_at_bottom` holding `content` in the last. False when any step fails.
bool make_chain(const std::string& top, int depth, const std::string& file_at_bottom,
                const std::string& content = "");

/// Removes the chain below `top` and the files in its folders; `top` itself stays.
void remove_chain(const std::string& top);

#endif
