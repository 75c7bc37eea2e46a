// The source that a run of pagestow wrote, read back and held against the
// command line of that run.
#pragma once
#include <string>

#include "helperlib/generated_reader.h"
#include "helperlib/invocation.h"

// Reads the file at path into source. Returns the empty text, or what is wrong
// ("<path>, <what>"): it cannot be read, the reader refuses it, it holds another
// number of resources than the command line names, or its framing is not the
// one the output's name asks for.
std::string read_stowed(const invocation& call, const std::string& path, generated_source& source);
