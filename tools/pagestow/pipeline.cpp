#include "pagestow/pipeline.h"

#include <deque>
#include <memory>
#include <vector>

#include "pagestow/compress.h"
#include "pagestow/failure.h"
#include "pagestow/os_files_and_commands.h"

namespace {

// A resource that has been read and waits for its turn to be emitted.
struct waiting {
  std::size_t index = 0;
  std::string path;   // current_path, for the markup decision
  std::string log;    // its lines and messages, printed in its turn
  bool metadata_removed = false;
  bool compressed = false;
  std::vector<unsigned char> bytes;  // not compressed: a copy of its content
  compression stage;                 // compressed: its stage
  bool started = false;
  bool ended = false;  // its command has ended
};

// What waiting resources may hold: copies in memory, and the temporary files of
// the commands running (a handful of large resources must not multiply the
// run's memory, or a temporary directory in memory, by the processors).
constexpr std::size_t held_budget = std::size_t{8} << 20;
constexpr std::size_t flight_budget = std::size_t{32} << 20;

output_stream* output = nullptr;
int slots = 1;
std::deque<std::unique_ptr<waiting>> queue;  // oldest first
std::size_t held_bytes = 0;
std::size_t flight_bytes = 0;
int running = 0;
bool locked = false;
lock_handle lock = no_lock;

// The resource being read: its index, its messages while they are held, and
// whether content_buffer holds it (a read-back then goes to the spare buffer).
std::size_t front_index = 0;
std::string front_log;
bool front_held = false;
bool front_busy = false;
bool completing = false;  // the oldest resource is being emitted
std::unique_ptr<unsigned char[]> spare;

bool compressions_waiting() {
  for (const auto& w : queue)
    if (w->compressed) return true;
  return false;
}

// Runs that share the temporary directory take turns with their files: the
// lock is held while any compression of this run has files there.
void lock_temp_dir() {
  if (locked) return;
  lock = lock_directory(std::string(settings.temp_dir));
  locked = true;
}

void unlock_temp_dir() {
  if (!locked) return;
  unlock_directory(lock);
  locked = false;
}

// The front resource's messages go straight out once nothing before it waits.
void update_front() {
  if (!front_held || !queue.empty()) return;
  hold_messages(nullptr);
  release_messages(front_log);
  front_held = false;
}

void mark_ended(waiting& w) {
  w.ended = true;
  running--;
  flight_bytes -= w.stage.size;
}

// Marks the compression whose command ended.
void note_ended(command_handle command) {
  for (auto& w : queue) {
    if (w->started && !w->ended && w->stage.running == command) {
      mark_ended(*w);
      return;
    }
  }
}

void start(waiting& w) {
  start_compression(w.stage);
  w.started = true;
  running++;
  flight_bytes += w.stage.size;
  // A command that could not start has ended: its result is missing.
  if (w.stage.running == no_command) mark_ended(w);
}

// Waits until a command ends; false when none runs.
bool wait_for_command() {
  command_handle command = ended_command(true);
  if (command == no_command) return false;
  note_ended(command);
  return true;
}

// Emits the oldest waiting resource, once its command has ended.
void complete_oldest() {
  waiting& oldest = *queue.front();
  if (oldest.compressed && !oldest.started) start(oldest);
  while (oldest.compressed && !oldest.ended)
    if (!wait_for_command()) mark_ended(oldest);
  std::unique_ptr<waiting> w = std::move(queue.front());
  queue.pop_front();
  completing = true;
  std::string* front = front_held ? &front_log : nullptr;
  hold_messages(nullptr);
  release_messages(w->log);
  const file_entry& entry = file_table[w->index];
  if (w->compressed) {
    unsigned char* buffer = content_buffer;
    if (front_busy) {
      if (!spare) spare.reset(new unsigned char[content_capacity]);
      buffer = spare.get();
    }
    std::size_t n = finish_compression(w->stage, buffer);
    if (!compressions_waiting()) unlock_temp_dir();
    emit_resource(*output, {w->index, &entry, w->path, buffer, n, false, true}, settings);
  } else {
    held_bytes -= w->bytes.size();
    emit_resource(*output,
                  {w->index, &entry, w->path, w->bytes.data(), w->bytes.size(), w->metadata_removed, false},
                  settings);
  }
  std::fflush(stdout);
  completing = false;
  hold_messages(front);
  update_front();
}

// Emits every resource at the head whose turn needs no more waiting.
void complete_ready() {
  while (running > 0) {
    command_handle command = ended_command(false);
    if (command == no_command) break;
    note_ended(command);
  }
  while (!queue.empty() && (!queue.front()->compressed || queue.front()->ended)) complete_oldest();
}

void complete_all() {
  while (!queue.empty()) complete_oldest();
}

// Called first when the run fails: shows the failure as the run of one
// resource at a time shows it.
void settle_before_failure() {
  if (completing) {
    // The oldest resource failed: those after it never began.
    for (auto& w : queue)
      if (w->compressed) abandon_compression(w->stage);
    queue.clear();
    hold_messages(nullptr);
    front_log.clear();
    front_held = false;
    return;
  }
  // The resource being read failed: every one before it is finished first,
  // and a failure there is the one reported.
  complete_all();
  update_front();
}

// The resource read leaves content_buffer; its messages so far go with it.
void leave_front(waiting& w) {
  front_busy = false;
  if (front_held) w.log = std::move(front_log);
  front_log.clear();
  front_held = false;
  hold_messages(nullptr);
}

}  // namespace

void start_pipeline(output_stream& out) {
  output = &out;
  slots = command_slots();
  before_failure = settle_before_failure;
}

void begin_resource(std::size_t k) {
  complete_ready();
  front_index = k;
  front_busy = true;
  front_log.clear();
  front_held = !queue.empty();
  hold_messages(front_held ? &front_log : nullptr);
  // What is printed so far is not lost when the run is interrupted.
  std::fflush(stdout);
}

void compress_in_turn(const resource_in_hand& r) {
  auto w = std::make_unique<waiting>();
  w->index = front_index;
  w->path = r.current_path;
  w->compressed = true;
  // Two compressions whose files may be the same file never run at once: the
  // later one waits.
  std::string temp_name = temporary_name(r.entry->name);
  for (;;) {
    bool clash = false;
    for (const auto& q : queue) clash = clash || (q->compressed && may_share_files(q->stage.temp_name, temp_name));
    if (!clash) break;
    complete_oldest();
  }
  lock_temp_dir();
  prepare_compression(w->stage, r);
  leave_front(*w);
  queue.push_back(std::move(w));
  waiting& mine = *queue.back();
  while (running >= slots || (running > 0 && flight_bytes + mine.stage.size > flight_budget)) {
    if (!wait_for_command()) break;
    complete_ready();
  }
  start(mine);
  // One processor: each resource is finished before the next is read.
  if (slots == 1) complete_all();
}

void emit_in_turn(const resource_in_hand& r) {
  // Too large to hold beside the others: those before it are finished first.
  if (!queue.empty() && held_bytes + r.content_length > held_budget) complete_all();
  if (queue.empty()) {
    update_front();
    emit_resource(*output, r, settings);
    front_busy = false;
    return;
  }
  auto w = std::make_unique<waiting>();
  w->index = front_index;
  w->path = r.current_path;
  w->metadata_removed = r.metadata_removed;
  w->bytes.assign(r.content, r.content + r.content_length);
  held_bytes += r.content_length;
  leave_front(*w);
  queue.push_back(std::move(w));
}

void finish_pipeline() {
  complete_all();
  hold_messages(nullptr);
  unlock_temp_dir();
}

std::FILE* reopen_after_earlier(std::FILE* input, const std::string& path) {
  if (!input || !compressions_waiting()) return input;
  file_id id;
  if (!file_identity(input, id)) return input;
  bool ours = false;
  for (const auto& w : queue) {
    if (!w->compressed) continue;
    file_id gz;
    ours = ours || w->stage.temp_id == id ||
           (file_identity(w->stage.compressed_path, gz) && gz == id);
  }
  if (!ours) return input;
  std::fclose(input);
  complete_all();
  return std::fopen(path.c_str(), "rb");
}
