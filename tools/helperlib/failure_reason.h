// The reason behind a failed run of pagestow that the file system shows, added
// to pagestow's own fixed messages where the helper programs show the failure:
// a folder given as a file, a missing folder, a file that cannot be read, a
// name that differs only in case.
#pragma once
#include <string>
#include <string_view>

#include "helperlib/failure_place.h"
#include "helperlib/invocation.h"

// One sentence on why the failure happened, or the empty text when the file
// system tells nothing more than pagestow's message (the last of output).
std::string failure_reason(const failure_place& place, const invocation& call, std::string_view output);

// The reason for the failure at the end of a failed run's output: where it
// failed (the directive's page read as it is now), then failure_reason.
std::string run_failure_reason(std::string_view output, const invocation& call);

// The reason for a path that cannot be opened for reading (or, with output,
// written): a folder, a missing folder on the way, a name that differs only
// in case, or the system's reason.
std::string path_reason(const std::string& path, bool output);
