// Stand-in for the framework's file registration header: the byte type and the
// class httpfile that a generated source constructs once per resource.
//
// Every httpfile object links itself, in construction order, into one list that
// the server (here: a test program) walks to find the resources. Objects of one
// translation unit are constructed in the order of their definitions.
#pragma once
#include <cstddef>
#include <platform.h>

NAMESPACE_BEGIN

typedef const unsigned char byte;

class httpfile {
public:
  httpfile(const char* url, int servlet, int flags, const byte* data, std::size_t size)
      : url_(url), servlet_(servlet), flags_(flags), data_(data), size_(size) {
    *last_ = this;
    last_ = &next_;
  }
  httpfile(const httpfile&) = delete;
  httpfile& operator=(const httpfile&) = delete;

  const char* url() const { return url_; }
  int servlet() const { return servlet_; }
  int flags() const { return flags_; }
  const byte* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The registered objects: first() and then next() until nullptr.
  static const httpfile* first() { return first_; }
  const httpfile* next() const { return next_; }

private:
  const char* url_;
  int servlet_;
  int flags_;
  const byte* data_;
  std::size_t size_;
  httpfile* next_ = nullptr;

  // Constant-initialized, so they are ready before any object of any
  // translation unit is constructed.
  static inline httpfile* first_ = nullptr;
  static inline httpfile** last_ = &first_;
};

NAMESPACE_END
