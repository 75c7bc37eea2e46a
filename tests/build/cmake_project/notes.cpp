// Includes a generated fragment (an output whose name holds no ".cpp"), which
// relies on the including source for the framework's headers and namespace.
#include <platform.h>
#include "servlets.h"

NAMESPACE_BEGIN
#include "notes.c"
NAMESPACE_END
