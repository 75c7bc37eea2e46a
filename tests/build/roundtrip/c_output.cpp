// A generated output whose name holds no ".cpp" has no include or namespace
// lines: the source that includes it supplies the framework first.
#include <platform.h>
#include "common/interface/httpfile.h"
#include "servlets.h"

NAMESPACE_BEGIN
#include "resources.c"
NAMESPACE_END
