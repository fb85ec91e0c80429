// example_slaves.h - the example slaves bundled in examples/, made by the slave builder, and the
// layout of a real slave that they share with the benchmark slaves.
#ifndef PELLMOR_SLAVE_BUILDER_EXAMPLE_SLAVES_H
#define PELLMOR_SLAVE_BUILDER_EXAMPLE_SLAVES_H

#include <string>
#include <vector>

#include "slave_builder/slave_builder.h"

/// `f` laid out as a real slave is: a load-file header with one code hunk, the slave header at the
/// hunk's start (offset 32), the texts the header points at, `loader_code` with game_loader
/// pointing at it, f.tail (the version string), and the closing hunk word.
Bytes as_load_file(SlaveFixture f, const std::string& loader_code);

struct ExampleSlave {
    std::string name;  ///< the file is examples/NAME.slave
    Bytes content;
};

/// Every bundled example, in a fixed order.
const std::vector<ExampleSlave>& example_slaves();

#endif
