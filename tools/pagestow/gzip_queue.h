// The gzip queue: the order of the run's resources while the gzip commands of
// several run at once. A resource is read, and its compression started, as soon as its turn
// comes; it is emitted, and its lines and messages printed, only when every
// resource before it has been. Standard output, the output file and the files
// that a failure leaves are those of a run that takes one resource at a time:
// a failure waits for the resources before it, and ends those after it as if
// they had never begun.
#pragma once
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pagestow/compress.h"
#include "pagestow/os_files_and_commands.h"
#include "pagestow/resource.h"

struct run_state;

// A resource that has been read and waits for its turn to be emitted.
struct waiting_resource {
  std::size_t index = 0;
  std::string path;   // current_path, as the resource in hand had it
  std::string log;    // its lines and messages, printed in its turn
  bool last_byte_dropped = false;
  bool compressed = false;
  std::vector<unsigned char> bytes;  // not compressed: a copy of its compacted content
  compression stage;                 // compressed: its stage
  bool started = false;
  bool ended = false;  // its command has ended
};

// The gzip queue's part of the run.
struct gzip_queue_state {
  int slots = 1;  // the commands that may run at once
  std::deque<std::unique_ptr<waiting_resource>> queue;  // oldest first
  std::size_t held_bytes = 0;    // copies held in memory
  std::size_t flight_bytes = 0;  // temporary files of the commands running
  int running = 0;
  bool locked = false;
  lock_handle lock = no_lock;

  // The resource being read: its index, its messages while they are held, and
  // whether the content buffer holds it (a read-back then goes to the spare
  // buffer).
  std::size_t front_index = 0;
  std::string front_log;
  bool front_held = false;
  bool front_busy = false;
  bool completing = false;  // the oldest resource is being emitted
  std::unique_ptr<unsigned char[]> spare;
};

// Before the first resource: resources are emitted to run.output.
void start_gzip_queue(run_state& run);
// Resource k is about to be read: its messages are held while an earlier
// resource is still waiting.
void begin_resource(run_state& run, std::size_t k);
// The resource read into the content buffer goes through the compression
// stage: its temporary file is written now, and its command runs while later
// resources are read.
void compress_in_turn(run_state& run, const resource_in_hand& r);
// The resource read into the content buffer and compacted is emitted: now, or,
// while earlier resources wait, from a copy (within a bound on the bytes held).
void emit_in_turn(run_state& run, const resource_in_hand& r);
// Every resource still waiting, in order.
void finish_gzip_queue(run_state& run);

// An input file just opened that is a file of a compression still in flight
// would not exist yet in a run of one resource at a time: the resources before
// are finished first and the path opened again. Otherwise returns input.
std::FILE* reopen_after_earlier(run_state& run, std::FILE* input, const std::string& path);
