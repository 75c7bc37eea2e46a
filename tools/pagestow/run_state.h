// One run of the tool as one object: the driver makes it, and hands it (or the
// part a stage needs) to every stage. Nothing of a run lives outside it.
#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/output_file.h"
#include "pagestow/output_stream.h"
#include "pagestow/gzip_queue.h"
#include "pagestow/resource.h"

constexpr std::size_t include_capacity = 10'000'000;

struct run_state {
  run_state();
  run_state(const run_state&) = delete;
  run_state& operator=(const run_state&) = delete;

  run_settings settings;
  std::vector<file_entry> file_table;
  // The texts taken from metadata comments, which rows of the table view.
  std::deque<std::string> metadata_texts;
  resource_in_hand current;

  // content_capacity bytes: the resource being read, then the output being
  // copied into place.
  std::unique_ptr<unsigned char[]> content;
  // include_capacity bytes: the include file a directive reads.
  std::unique_ptr<unsigned char[]> include_text;
  // content_capacity bytes: the expanding read's copy of its input. The
  // buffers are left uninitialised: a page never touched costs no memory.
  std::unique_ptr<unsigned char[]> expand_input;

  run_failure failure;
  output_stream output;
  output_file_state output_file;
  gzip_queue_state gzip_queue;
};
