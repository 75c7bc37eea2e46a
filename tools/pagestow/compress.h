// The compression stage: the resource's content replaced by gzip's output. It
// runs in two halves, so that the gzip commands of several resources can run
// at once: the temporary file is written and the command started, and once the
// command has ended the compressed file is read back.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "pagestow/os_files_and_commands.h"
#include "pagestow/resource.h"

struct run_failure;
struct run_state;

// One resource's compression from its temporary file to its read-back.
struct compression {
  std::string name;             // the entry's name, in messages
  std::string temp_name;        // the name, its slashes and backslashes made '_'
  std::string temp_path;
  std::string compressed_path;
  std::string command;          // the gzip command
  std::string private_dir;      // empty: the stage works in the temporary directory
  file_id temp_id;              // the temporary file as written
  bool devices_there = false;   // a device at a temporary path, written through
  std::size_t size = 0;         // the bytes written to it
  command_handle running = no_command;
  int dir_slot = -1;
  int temp_slot = -1;
  int compressed_slot = -1;
};

// The temporary name of an entry's name.
std::string temporary_name(std::string_view name);
// Whether the files of two temporary names could be the same file: equal, one
// the other's compressed name, or alike on a file system that ignores case or
// normalises characters beyond ASCII.
bool may_share_files(std::string_view temp_a, std::string_view temp_b);

// Writes the resource's content (from unblanked_start when metadata_removed)
// to the temporary file, in a private directory when a file
// is already at one of its paths. Every failure ends the run.
void prepare_compression(run_state& run, compression& c, const resource_in_hand& r);
// Starts the gzip command on the prepared temporary file.
void start_compression(compression& c);
// After the command has ended: reads the compressed file into buffer (of
// content_capacity bytes) and removes what the stage made. Returns the length;
// every failure ends the run.
std::size_t finish_compression(run_failure& failure, compression& c, unsigned char* buffer);
// For a run that ends at an earlier resource: ends the command and removes
// every file of the stage, as if it had never begun.
void abandon_compression(run_failure& failure, compression& c);
