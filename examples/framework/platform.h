// Stand-in for the platform header of the embedded HTTP server framework that
// pagestow's generated sources are written for. It supplies only what those
// sources use: the two namespace macros.
#pragma once

#define NAMESPACE_BEGIN namespace web {
#define NAMESPACE_END }
