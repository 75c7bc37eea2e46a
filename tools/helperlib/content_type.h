// The Content-Type a resource is served with, from its name's extension.
#pragma once
#include <string_view>

// The type of a URL or path from the extension of its last segment, compared
// without case; "application/octet-stream" for anything else.
const char* content_type_of(std::string_view path);
