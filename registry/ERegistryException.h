#pragma once
// The registry layer's one failure: a value that cannot be read as asked, or a hive file
// that cannot be read, parsed or written (its message then names the file and, for a
// parse error, the line).

#include "Exception.h"

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};
