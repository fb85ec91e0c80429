// system_errors_amiga.cc - the program's words for the system's errors on AmigaOS: dos's.
//
// There errno holds the error dos's IoErr gave, which the layer's strerror says in the words of
// the system's own requesters and Fault texts.
#include "host/system_errors.h"

#include <cstring>

const char* system_error_text(int error) {
    return error == 0 ? "Unexpected end of file" : std::strerror(error);
}
