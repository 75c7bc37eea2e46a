// Servlets and flags of a small example firmware, named in pagestow's command
// lines and metadata comments. Passed to pagestow with -i, so a generated .cpp
// source includes it; it brings in the framework's httpfile header itself.
#pragma once
#include "common/interface/httpfile.h"

NAMESPACE_BEGIN

// Servlets: which handler serves a resource.
const int page_servlet = 1;
const int file_servlet = 2;
const int data_servlet = 3;

// Flags: bits the server reads from a resource's registration.
const int FLAG_CACHE = 0x01;  // may be cached by the browser
const int FLAG_AUTH = 0x02;   // needs a logged-in user
const int GZIP = 0x10;        // the bytes are gzip data; send them with that content coding

NAMESPACE_END
