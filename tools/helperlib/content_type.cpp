/*
 * Gets the type from the kind that kind_of finds for the path, or falls back to the generic binary
 * type when it finds none.
 */
#include "helperlib/content_type.h"

#include "helperlib/resource_kinds.h"

const char* content_type_of(std::string_view path) {
  const resource_kind* kind = kind_of(path);
  return kind ? kind->content_type.c_str() : "application/octet-stream";
}
