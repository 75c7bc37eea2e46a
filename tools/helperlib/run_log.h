// What pagestow's progress lines (-v) tell about a run: the include files that
// each resource's directives read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/invocation.h"

// The file named by every include directive carried out, in the order of the
// output, grouped by resource: a resource's directives are printed before its
// line "read  <name> (<n> bytes)". Each printed directive reads
//   "\n\rfunction '<command>' p1=<file> p2=<section>\n\r"
// and <file> is the text between "' p1=" and the next " p2=".
// There is one group per "read" line, and one more for a resource whose read
// failed; a run without failure ends with an empty last group.
std::vector<std::vector<std::string>> includes_by_resource(std::string_view output);

// How a run ended after its time limit, naming the resource it was reading
// then by its progress lines: "it did not finish within 120 s; it was reading
// page.html" (the resource after the last one read).
std::string timeout_text(std::string_view output, const invocation& call, int timeout_seconds);
