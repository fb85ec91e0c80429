// example_slaves.h - the example slaves bundled in examples/, made by the slave builder.
#ifndef PELLMOR_SLAVE_BUILDER_EXAMPLE_SLAVES_H
#define PELLMOR_SLAVE_BUILDER_EXAMPLE_SLAVES_H

#include <string>
#include <vector>

#include "slave_builder/slave_builder.h"

struct ExampleSlave {
    std::string name;  ///< the file is examples/NAME.slave
    Bytes content;
};

/// Every bundled example, in a fixed order.
const std::vector<ExampleSlave>& example_slaves();

#endif
