// Helpers for the end-to-end tests: a run of the built program whose standard
// output and exit status are captured, beside the scratch directory and its files.
#pragma once
#include <string>
#include <vector>

#include "scratch_files.h"

// What every run prints first: a fixed text, whatever the project's version.
inline const std::string banner = "pagestow 1.12\n";

struct run_result {
  int status = -1;    // exit status, or -1 when the program did not exit normally
  int signal = 0;     // the signal that ended the program, or 0
  std::string out;    // standard output
  std::string err;    // standard error (the program must never write to it)
};

// Runs the built program in directory cwd with the given arguments. extra_path,
// when not empty, is put before PATH (for a stand-in gzip).
run_result run_pagestow(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& extra_path = "");

// A run of the built program that goes on while the test works.
struct started_run {
  int pid = -1;
  int out_fd = -1;  // the read end of its standard output
  int err_fd = -1;
  std::string out;  // what wait_for_output read of its standard output so far
};
started_run start_pagestow(const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& extra_path = "");
// Reads a started run's standard output until it holds text, for at most
// seconds; false when the text never came.
bool wait_for_output(started_run& run, const std::string& text, int seconds = 20);
// Waits for a started run to end and collects what it printed.
run_result finish_run(started_run& run);
// Starts the built program like start_pagestow with SIGHUP ignored, as a run
// under nohup is.
started_run start_pagestow_hangup_ignored(const std::string& cwd, const std::vector<std::string>& args,
                                          const std::string& extra_path = "");

// The pagestow-check program under test: the build's own, or the one beside
// the program named by PAGESTOW_PROGRAM (pagestow-check.exe beside pagestow.exe).
std::string check_path();
// Runs pagestow-check like run_pagestow, with its temporary directory (TMPDIR,
// TMP and TEMP) set to temp_dir; a Windows program under Wine keeps the
// temporary directory of Wine's prefix, which Wine sets whatever the
// environment says.
run_result run_check(const std::string& cwd, const std::vector<std::string>& args, const std::string& temp_dir,
                     const std::string& extra_path = "");
// The pagestow-serve program under test: the build's own, or the one beside
// the program named by PAGESTOW_PROGRAM; empty when none was built.
std::string serve_path();
// Starts pagestow-serve with the arguments in cwd, with its temporary directory
// set to temp_dir like run_check; what it prints is read from out_fd.
started_run start_serve(const std::string& cwd, const std::vector<std::string>& args, const std::string& temp_dir);
// Runs the built program like run_pagestow on one processor only, where it
// takes one resource at a time: the result that a run on many must equal.
run_result run_pagestow_on_one_processor(const std::string& cwd, const std::vector<std::string>& args,
                                        const std::string& extra_path = "");
// Runs the built program like run_pagestow on the first processors this many
// of those it may use.
run_result run_pagestow_on_processors(const std::string& cwd, const std::vector<std::string>& args, int processors,
                                      const std::string& extra_path = "");
// The processors that this process, and so a program it starts, may use.
int processors_available();

// Runs the built program like run_pagestow, but with PATH set to exactly path
// (for a run in which no gzip can be found).
run_result run_pagestow_with_path(const std::string& cwd, const std::vector<std::string>& args,
                                  const std::string& path);

// The path of a file under tests/e2e/fixtures in the source tree.
std::string fixture_path(const std::string& name);

// One resource's array and declaration as the generated file writes them. id is
// the prefix, "file" and the index; servlet and flags are the texts written (an
// absent text as "0"). A line end comes before every 4000th value and a comma
// after every value but the content's last byte; trailing_comma: that byte was
// left out, so the last value written keeps its comma. No value gives the
// placeholder 0 and the size 0.
std::string expected_block(const std::string& id, const std::string& url, const std::string& servlet,
                           const std::string& file_flags, const std::string& servlet_flags,
                           const std::string& written, bool trailing_comma = false);

// The program under test: the build's own, or the one named by PAGESTOW_PROGRAM
// in the environment, started through PAGESTOW_RUNNER when that is set
// (PAGESTOW_RUNNER=wine PAGESTOW_PROGRAM=build-windows/pagestow.exe).
std::string pagestow_path();

// Whether the program under test is a Windows program (its name ends in .exe).
// extra_path then reaches it through WINEPATH, put before the Windows PATH and
// the gzip-compatible test program (gzip-bin/gzip.exe beside the program),
// which stands for the system's gzip.
bool windows_program();

// Puts the stand-in gzip fixture (fake-gzip or failing-gzip, under tests/e2e/fixtures)
// into dir as the gzip that a run with dir first on PATH finds; for a Windows
// program, the Windows build of the same stand-in, as gzip.exe.
void install_stand_in_gzip(const std::string& dir, const std::string& fixture);

// Puts a real gzip into dir: a link to system_gzip, or for a Windows program the
// gzip-compatible test program of the Windows build.
void install_real_gzip(const std::string& dir, const std::string& system_gzip);
