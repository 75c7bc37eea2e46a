// For the tests of the emitter and of compaction: the pieces of the text that
// compact_resource and emit_resource write (the output stream in memory and the expected value
// list are the ones every test shares, in tests/).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "generated_text.h"
#include "pagestow/compaction.h"
#include "pagestow/emit.h"
#include "test_support.h"

struct resource {
  std::string content;
  std::string path = "page.bin";
  bool metadata_removed = false;
  bool compressed = false;  // gzip's output: emitted as it is, never compacted
};

inline const file_entry plain_entry{"page.bin", std::nullopt, std::nullopt, std::nullopt};

// The resource in hand with these bytes, which must outlive it, compacted as
// the driver compacts a resource that is not compressed.
inline resource_in_hand in_hand(std::size_t k, const file_entry& entry, std::string& content,
                                std::string_view path, bool metadata_removed = false,
                                bool compressed = false) {
  resource_in_hand r{k, &entry, std::string(path), reinterpret_cast<unsigned char*>(content.data()),
                     content.size(), metadata_removed, false};
  if (!compressed) compact_resource(r);
  return r;
}

// The block that compaction and emit_resource write for one resource.
inline std::string emit(const resource& r, const file_entry& entry = plain_entry, std::size_t k = 0,
                 const run_settings& s = run_settings{}) {
  memory_output m;
  std::string content = r.content;
  emit_resource(m.out, in_hand(k, entry, content, r.path, r.metadata_removed, r.compressed), s);
  return m.bytes();
}

// The text between the array's "{" and its "};".
inline std::string array_body(const std::string& block) {
  std::size_t open = block.find('{');
  std::size_t close = block.find("};\r\n");
  if (open == std::string::npos || close == std::string::npos || close < open) return "?" + block;
  return block.substr(open + 1, close - open - 1);
}

// Equal strings, or where they part, shown readably (for long value lists).
inline ::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) i++;
  std::size_t from = i < 40 ? 0 : i - 40;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " and " << expected.size() << ", first difference at "
         << i << "\n  actual:   ..." << show(actual.substr(from, 80))
         << "\n  expected: ..." << show(expected.substr(from, 80));
}
