// text.h - the names of the containers that a record and the writers hold their values in.
//
// On every host they are the C++ library's own; on the Amiga, which links no C++ library, they
// are the layer's small classes of the same meaning (amiga/containers.h), which have only the
// members the record and the writers use.
#ifndef PELLMOR_SCAN_TEXT_H
#define PELLMOR_SCAN_TEXT_H

#if defined(PELLMOR_AMIGA)
#include "amiga/containers.h"

using Text = AmigaText;
template <typename T>
using List = AmigaList<T>;
#else
#include <string>
#include <vector>

using Text = std::string;
template <typename T>
using List = std::vector<T>;
#endif

#endif
