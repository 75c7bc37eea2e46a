// End-to-end tests of the compression stage. A stand-in gzip first on PATH shows
// the exact arguments and bytes that reach gzip (it embeds "GZ:" followed by the
// file's bytes); the real gzip shows that the embedded array decompresses to the
// resource and that two runs over the same bytes give the same output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace std::string_literals;

const std::string cpp_header =
    "#include <platform.h>\r\n#include \"common/interface/httpfile.h\"\r\nNAMESPACE_BEGIN\r\n";
const std::string cpp_footer = "NAMESPACE_END\r\n";

// One resource's array and declaration, without a symbol prefix. servlet and
// the flags are written as given ("0" stands for an absent text).
std::string block(int k, const std::string& url, const std::string& servlet,
                  const std::string& file_flags, const std::string& servlet_flags,
                  const std::string& bytes) {
  return expected_block("file" + std::to_string(k), url, servlet, file_flags, servlet_flags, bytes);
}

// What the stand-in gzip makes of a file.
std::string fake_gz(const std::string& bytes) { return "GZ:" + bytes; }

// The stand-in's log for calls on the given temporary paths, in order.
std::string gzip_calls(const std::vector<std::string>& temp_paths) {
  std::string log;
  for (const std::string& p : temp_paths) log += "-f\n-9\n" + p + "\n";
  return log;
}

// A log of gzip calls as the set of its calls: the commands of several
// resources run at once, in no fixed order.
std::vector<std::string> call_set(const std::string& log) {
  std::vector<std::string> calls;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = at;
    for (int line = 0; line < 3 && end != std::string::npos; line++) {
      end = log.find('\n', end);
      if (end != std::string::npos) end++;
    }
    if (end == std::string::npos) end = log.size();
    calls.push_back(show(log.substr(at, end - at)));
    at = end;
  }
  std::sort(calls.begin(), calls.end());
  return calls;
}

// Bytes that are not all alike, so that a shifted or cut copy shows.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 251) % 256);
  return s;
}

using names = std::vector<std::string>;

// A temporary path or compressed path that is the same file as an input or the
// output: the stage works in a private directory inside the temporary directory.
struct clash_case {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // name under work/, bytes
  std::string temp_dir;                                    // as it starts the gzip path
  std::string temp_name;
  std::string output;
  std::string expected;  // the generated file
  names listing;         // work/ afterwards
};

// A run in work/ with a gzip from bin/ first on PATH.
class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(work);
    make_dirs(bin);
  }

  void install_gzip(const std::string& fixture) { install_stand_in_gzip(bin, fixture); }

  std::string gzip_log() const {
    std::string log = bin + "/gzip.log";
    return file_exists(log) ? read_file(log) : std::string();
  }

  run_result run(const std::vector<std::string>& args) { return run_pagestow(work, args, bin); }

  // Writes a file under work/, making its directories.
  void put(const std::string& name, const std::string& bytes) {
    std::string path = work + "/" + name;
    std::size_t slash = path.rfind('/');
    make_dirs(path.substr(0, slash));
    write_file(path, bytes);
  }

  std::string in_work(const std::string& name) const { return read_file(work + "/" + name); }

  // One case of a file at the temporary paths: the output right, every file of
  // the case untouched, one gzip call inside a fresh directory of the temporary
  // directory, which is gone afterwards.
  void check_clash(const clash_case& c) {
    SCOPED_TRACE(c.what);
    run_shell(work, "rm -rf ./*");
    std::remove((bin + "/gzip.log").c_str());
    for (const auto& f : c.files) put(f.first, f.second);

    run_result r = run(c.args);

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ(show(c.expected), show(in_work(c.output)));
    for (const auto& f : c.files) EXPECT_EQ(f.second, in_work(f.first)) << f.first;
    EXPECT_EQ(c.listing, list_dir(work));
    if (c.temp_dir != ".") {
      EXPECT_EQ((names{"app.js"}), list_dir(work + "/" + c.temp_dir));
    }
    // One call, on the temporary name inside one fresh directory of the temporary directory.
    std::string log = gzip_log();
    std::string head = "-f\n-9\n" + c.temp_dir + "/";
    std::string tail = "/" + c.temp_name + "\n";
    ASSERT_GT(log.size(), head.size() + tail.size()) << show(log);
    EXPECT_EQ(head, log.substr(0, head.size())) << show(log);
    EXPECT_EQ(tail, log.substr(log.size() - tail.size())) << show(log);
    std::string private_dir = log.substr(head.size(), log.size() - head.size() - tail.size());
    EXPECT_EQ(std::string::npos, private_dir.find_first_of("/\n")) << show(log);
    EXPECT_FALSE(file_exists(work + "/" + c.temp_dir + "/" + private_dir));
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string bin = scratch / "bin";
};

TEST_F(CompressTest, TemporaryNameFlattensSlashesAndBackslashes) {
  if (windows_program()) GTEST_SKIP() << "on Windows a backslash separates directories: Windows.BackslashNames runs this there";
  install_gzip("fake-gzip");
  const std::string css = "body {\n  color: red;\n}\n";
  const std::string js = "var b = 1;\r\n";
  put("css/site.css", css);
  put("dir\\b.js", js);

  run_result r = run({"css/site.css,css,GZIP", "dir\\b.js,js,GZIP"});

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(call_set(gzip_calls({"./css_site.css", "./dir_b.js"})), call_set(gzip_log()));
  EXPECT_EQ(show(block(0, "site.css", "css", "GZIP", "0", fake_gz(css)) +
                 block(1, "b.js", "js", "GZIP", "0", fake_gz(js))),
            show(in_work("out.c")));
  // Neither the temporary file nor the compressed file remains.
  EXPECT_EQ((names{"css", "dir\\b.js", "out.c"}), list_dir(work));
  EXPECT_EQ((names{"site.css"}), list_dir(work + "/css"));
  EXPECT_EQ(css, in_work("css/site.css"));
}

TEST_F(CompressTest, TemporaryFileLiesInTheTemporaryDirectory) {
  install_gzip("fake-gzip");
  const std::string js = "f();\n";
  put("src/c.js", js);
  for (const std::string temp_dir : {"tmp", "my tmp"}) {
    SCOPED_TRACE(temp_dir);
    make_dirs(work + "/" + temp_dir);
    std::remove((bin + "/gzip.log").c_str());

    run_result r = run({"-t", temp_dir, "src/c.js,js,GZIP"});

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ(gzip_calls({temp_dir + "/src_c.js"}), gzip_log());
    EXPECT_EQ(show(block(0, "c.js", "js", "GZIP", "0", fake_gz(js))), show(in_work("out.c")));
    EXPECT_EQ(names{}, list_dir(work + "/" + temp_dir));
    EXPECT_EQ((names{"c.js"}), list_dir(work + "/src"));
  }
}

TEST_F(CompressTest, GzipAnywhereInEitherFlagsTextCompressesCaseSensitively) {
  install_gzip("fake-gzip");
  make_dirs(work + "/tmp");
  const std::string a = "a;", b = "b;", c = "c;", d = "d;", e = "e;", f = "f;";
  put("src/a.js", a);
  put("src/b.js", b);
  put("src/c.js", c);
  put("src/d.js", d);
  put("src/e.js", e);
  put("src/f.js", f);

  run_result r = run({"-d", "src", "a.js,js,gzip", "b.js,js,FAST_GZIP_ON", "-s", "x,GZIP", "c.js",
                      "d.js,dj", "-s", "y", "e.js", "-s", "z,Gzip", "f.js", "-t", "tmp"});

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ(call_set(gzip_calls({"tmp/b.js", "tmp/c.js", "tmp/d.js"})), call_set(gzip_log()));
  EXPECT_EQ(show(block(0, "a.js", "js", "gzip", "0", a) +
                 block(1, "b.js", "js", "FAST_GZIP_ON", "0", fake_gz(b)) +
                 block(2, "c.js", "x", "0", "GZIP", fake_gz(c)) +
                 block(3, "d.js", "dj", "0", "GZIP", fake_gz(d)) +
                 block(4, "e.js", "y", "0", "0", e) +
                 block(5, "f.js", "z", "0", "Gzip", f)),
            show(in_work("out.c")));
  EXPECT_EQ((names{"out.c", "src", "tmp"}), list_dir(work));
  EXPECT_EQ(names{}, list_dir(work + "/tmp"));
}

// How a metadata comment and NUL bytes decide what reaches gzip.
struct metadata_case {
  const char* what;
  std::vector<std::string> args;
  std::string name;
  std::string content;
  std::optional<std::string> to_gzip;  // none: not compressed, emitted as read
  std::string servlet, file_flags, servlet_flags;
};

const std::string comment = "<!-- servlet js flags GZIP -->";
const std::string blanked(comment.size() + 1, '\0');  // the comment and the line end after it

TEST_F(CompressTest, MetadataCommentAndNulBytesInWhatReachesGzip) {
  install_gzip("fake-gzip");
  make_dirs(work + "/tmp");
  const std::vector<metadata_case> cases = {
      {"comment at the very start is left out", {"m.js"}, "m.js",
       comment + "\nvar a;\n", "var a;\n", "js", "GZIP", "0"},
      {"comment after a byte-order mark stays as NUL bytes", {"m.js"}, "m.js",
       "\xEF\xBB\xBF" + comment + "\nvar a;\n", "\xEF\xBB\xBF" + blanked + "var a;\n", "js",
       "GZIP", "0"},
      {"comment after a blank line stays as NUL bytes", {"m.js"}, "m.js",
       "\n" + comment + "\n\0x"s, "\n" + blanked + "\0x"s, "js", "GZIP", "0"},
      {"comment and whitespace alone give an empty file", {"m.js"}, "m.js",
       comment + "\r\n\t ", "", "js", "GZIP", "0"},
      {"NUL bytes right after a comment at the start are left out too, GZIP from -s under -f",
       {"-f", "-s", "web,GZIP", "m.js"}, "m.js", "<!-- servlet js -->\n\0\0b;\0"s, "b;\0"s, "js",
       "0", "GZIP"},
      {"leading NUL bytes without a comment all go to gzip", {"n.bin,bin,GZIP"}, "n.bin",
       "\0\0\0ab\0"s, "\0\0\0ab\0"s, "bin", "GZIP", "0"},
      {"leading NUL bytes when no comment is found all go to gzip",
       {"-f", "-s", "bin,GZIP", "n.bin"}, "n.bin", "\0\0ab"s, "\0\0ab"s, "0", "0", "GZIP"},
      {"a comment is not read when the servlet comes from the arguments", {"m.js,js"}, "m.js",
       comment + "\nvar a;\n", std::nullopt, "js", "0", "0"},
  };
  for (const metadata_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((bin + "/gzip.log").c_str());
    put(c.name, c.content);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-t", "tmp"});

    run_result r = run(args);

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ(c.to_gzip ? gzip_calls({"tmp/" + c.name}) : "", gzip_log());
    std::string embedded = c.to_gzip ? fake_gz(*c.to_gzip) : c.content;
    EXPECT_EQ(show(block(0, c.name, c.servlet, c.file_flags, c.servlet_flags, embedded)),
              show(in_work("out.c")));
    EXPECT_EQ((names{c.name, "out.c", "tmp"}), list_dir(work));
    EXPECT_EQ(names{}, list_dir(work + "/tmp"));
    std::remove((work + "/" + c.name).c_str());
  }
}

TEST_F(CompressTest, CompressedMarkupIsNotCompacted) {
  install_gzip("fake-gzip");
  const std::string page = "<p>  \r\n    x\r\n\r\n \t </p>\r\n  ";
  put("web/p.html", page);

  run_result r = run({"-o", "site.cpp", "web/p.html,page,GZIP"});

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ(gzip_calls({"./web_p.html"}), gzip_log());
  EXPECT_EQ(show(cpp_header + block(0, "p.html", "page", "GZIP", "0", fake_gz(page)) + cpp_footer),
            show(in_work("site.cpp")));
}

TEST_F(CompressTest, NamesSpecialToTheShellReachGzipAsOneArgument) {
  if (windows_program())
    GTEST_SKIP() << "names with \" * | > cannot exist on Windows: Windows.NamesSpecialToCmdReachGzipAsOneArgument";
  install_gzip("fake-gzip");
  const names special = {
      "a b.js",         "two  blanks.js",    "it's.js",    "$(touch pwned).js", "`touch pwned`.js",
      "x;touch pwned;.js", "a&b|c>d.js", "say\"hi\".js", "*.js",
  };
  std::vector<std::string> args;
  std::vector<std::string> temp_paths;
  std::string expected;
  for (std::size_t k = 0; k < special.size(); ++k) {
    put("in/" + special[k], "v" + std::to_string(k));
    args.push_back("in/" + special[k] + ",js,GZIP");
    temp_paths.push_back("./in_" + special[k]);
    expected += block(static_cast<int>(k), special[k], "js", "GZIP", "0",
                      fake_gz("v" + std::to_string(k)));
  }

  run_result r = run(args);

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(call_set(gzip_calls(temp_paths)), call_set(gzip_log()));
  EXPECT_EQ(show(expected), show(in_work("out.c")));
  // No other command ran: no file "pwned", and nothing but the resources and the output.
  EXPECT_EQ((names{"in", "out.c"}), list_dir(work));
  names listing = special;
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(listing, list_dir(work + "/in"));
}

TEST_F(CompressTest, TemporaryPathNamingAnInputOrTheOutputLeavesThemAlone) {
  install_gzip("fake-gzip");
  const std::string app = "app();\n", ab = "ab();\n", plain = "plain();\n";
  const std::vector<clash_case> cases = {
      {"the resource itself, in the current directory",
       {"-o", "site.cpp", "app.js,js,GZIP"},
       {{"app.js", app}},
       ".",
       "app.js",
       "site.cpp",
       cpp_header + block(0, "app.js", "js", "GZIP", "0", fake_gz(app)) + cpp_footer,
       {"app.js", "site.cpp"}},
      {"the resource itself, under -d and -t",
       {"-d", "web", "-t", "web", "app.js,js,GZIP"},
       {{"web/app.js", app}},
       "web",
       "app.js",
       "out.c",
       block(0, "app.js", "js", "GZIP", "0", fake_gz(app)),
       {"out.c", "web"}},
      {"a later resource",
       {"a/b.js,js,GZIP", "a_b.js,js"},
       {{"a/b.js", ab}, {"a_b.js", plain}},
       ".",
       "a_b.js",
       "out.c",
       block(0, "b.js", "js", "GZIP", "0", fake_gz(ab)) + block(1, "a_b.js", "js", "0", "0", plain),
       {"a", "a_b.js", "out.c"}},
      {"the output, as the compressed path",
       {"-o", "sub_x.js.gz", "sub/x.js,js,GZIP"},
       {{"sub/x.js", app}},
       ".",
       "sub_x.js",
       "sub_x.js.gz",
       block(0, "x.js", "js", "GZIP", "0", fake_gz(app)),
       {"sub", "sub_x.js.gz"}},
  };
  for (const clash_case& c : cases) check_clash(c);
}

TEST_F(CompressTest, FileAlreadyAtATemporaryPathIsLeftAlone) {
  install_gzip("fake-gzip");
  const std::string app = "app();\n";
  const std::vector<clash_case> cases = {
      {"a file of someone else's at the temporary path",
       {"-d", "web", "app.js,js,GZIP"},
       {{"web/app.js", app}, {"app.js", "mine\n"}},
       ".",
       "app.js",
       "out.c",
       block(0, "app.js", "js", "GZIP", "0", fake_gz(app)),
       {"app.js", "out.c", "web"}},
      {"a file of someone else's at the compressed path",
       {"-d", "web", "app.js,js,GZIP"},
       {{"web/app.js", app}, {"app.js.gz", "theirs"}},
       ".",
       "app.js",
       "out.c",
       block(0, "app.js", "js", "GZIP", "0", fake_gz(app)),
       {"app.js.gz", "out.c", "web"}},
  };
  for (const clash_case& c : cases) check_clash(c);
  // A dangling link at the temporary path is someone's too.
  run_shell(work, "rm -rf ./*");
  put("web/app.js", app);
  ASSERT_EQ(0, symlink("nowhere", (work + "/app.js").c_str()));
  EXPECT_EQ(0, run({"-d", "web", "app.js,js,GZIP"}).status);
  EXPECT_EQ(show(block(0, "app.js", "js", "GZIP", "0", fake_gz(app))), show(in_work("out.c")));
  EXPECT_EQ((names{"app.js", "out.c", "web"}), list_dir(work));
  EXPECT_FALSE(file_exists(work + "/nowhere"));
}

TEST_F(CompressTest, GzipMissingOrFailingLeavesTheTemporaryFile) {
  const std::string a = "a;", css = "p { }\n";
  const std::string empty_dir = scratch / "empty";
  make_dirs(empty_dir);
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "gzip missing" : "gzip failing");
    run_shell(work, "rm -rf ./*");
    put("a.js", a);
    put("css/site.css", css);
    std::vector<std::string> args = {"a.js,js", "css/site.css,css,GZIP"};

    run_result r;
    if (missing) {
      r = run_pagestow_with_path(work, args, empty_dir);
    } else {
      install_gzip("failing-gzip");
      r = run(args);
      EXPECT_EQ(gzip_calls({"./css_site.css"}), gzip_log());
    }

    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "Failed to open compress file css/site.css\n", r.out);
    EXPECT_EQ((names{"a.js", "css", "css_site.css"}), list_dir(work));
    EXPECT_EQ(show(css), show(in_work("css_site.css")));
  }
}

TEST_F(CompressTest, TemporaryFileThatCannotBeCreated) {
  install_gzip("fake-gzip");
  put("c.js", "c;");

  run_result r = run({"-t", "nodir", "c.js,js,GZIP"});

  EXPECT_EQ(1, r.status);
  EXPECT_EQ(banner + "Failed to create temporary file nodir/c.js\n", r.out);
  EXPECT_EQ((names{"c.js"}), list_dir(work));
  EXPECT_EQ("", gzip_log());
}

TEST_F(CompressTest, TemporaryFileThatCannotBeWritten) {
  if (windows_program()) GTEST_SKIP() << "no /dev/full for a Windows program";
  install_gzip("fake-gzip");
  // Larger than any stream buffer, so that the write itself fails.
  put("c.js", pattern(200000));
  make_dirs(work + "/t");
  ASSERT_EQ(0, symlink("/dev/full", (work + "/t/c.js").c_str()));

  run_result r = run({"-t", "t", "c.js,js,GZIP"});

  EXPECT_EQ(1, r.status);
  EXPECT_EQ(banner + "Failed to write to temporary file t/c.js\n", r.out);
  EXPECT_EQ((names{"c.js", "t"}), list_dir(work));
  EXPECT_EQ(names{}, list_dir(work + "/t"));  // the temporary path is deleted
  EXPECT_EQ("", gzip_log());
}

TEST_F(CompressTest, CompressedDataOfTenMillionBytesOrMoreAreRefused) {
  install_gzip("fake-gzip");
  // The stand-in adds three bytes: 9,999,997 bytes compress to exactly 10,000,000.
  for (std::size_t size : {9999997u, 9999999u}) {
    SCOPED_TRACE(size);
    run_shell(work, "rm -rf ./*");
    put("d/big.bin", pattern(size));

    run_result r = run({"d/big.bin,bin,GZIP"});

    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "file d/big.bin too large, exit", r.out);
    EXPECT_EQ((names{"d"}), list_dir(work));
    EXPECT_EQ((names{"big.bin"}), list_dir(work + "/d"));
  }
}

TEST_F(CompressTest, CompressedDataJustBelowTheLimitAreEmbedded) {
  install_gzip("fake-gzip");
  const std::string big = pattern(9999996);
  put("d/big.bin", big);

  run_result r = run({"d/big.bin,bin,GZIP"});

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  std::string out = in_work("out.c");
  std::string expected = block(0, "big.bin", "bin", "GZIP", "0", fake_gz(big));
  EXPECT_EQ(expected.size(), out.size());
  EXPECT_TRUE(expected == out) << "the generated file differs from the expected one";
  EXPECT_EQ((names{"d", "out.c"}), list_dir(work));
}

// The arrays of a generated file, as bytes.
std::vector<std::string> arrays_in(const std::string& generated) {
  std::vector<std::string> arrays;
  const std::string open = "_content[] = {";
  for (std::size_t at = generated.find(open); at != std::string::npos;
       at = generated.find(open, at)) {
    at += open.size();
    std::size_t end = generated.find("\r\n};\r\n", at);
    if (end == std::string::npos) break;
    std::string bytes;
    int value = -1;
    for (std::size_t i = at; i <= end; ++i) {
      char ch = i < end ? generated[i] : ',';
      if (ch >= '0' && ch <= '9') {
        value = (value < 0 ? 0 : value * 10) + (ch - '0');
      } else if (ch == ',' && value >= 0) {
        bytes += static_cast<char>(value);
        value = -1;
      }
    }
    arrays.push_back(bytes);
    at = end;
  }
  return arrays;
}

const char* const real_gzip = "/usr/bin/gzip";

// Runs with the system's gzip first on PATH.
class CompressRealGzip : public CompressTest {
 protected:
  void SetUp() override {
    if (!file_exists(real_gzip)) GTEST_SKIP() << "no " << real_gzip;
    CompressTest::SetUp();
    install_real_gzip(bin, real_gzip);
  }

  std::string decompress(const std::string& bytes) {
    std::string gz = scratch / "array.gz", raw = scratch / "array";
    write_file(gz, bytes);
    EXPECT_EQ(0, run_shell(scratch.path, std::string(real_gzip) + " -dc array.gz > array"));
    return read_file(raw);
  }

  void put_inputs() {
    put("page.html", page);
    put("img.bin", img);
    put("m.js", "<!-- servlet js flags GZIP -->\r\n" + script);
    put("e.js", "<!-- servlet js flags GZIP -->\n\n");
  }

  const std::string page = "<html>\r\n  <body>\r\n    <p>Hi</p>   \r\n  </body>\r\n</html>\r\n";
  const std::string img = pattern(70000) + std::string(100, '\0');
  const std::string script = "function f() {\n  return 1;\n}\n";
  const std::vector<std::string> args = {"-o", "site.cpp", "-t", "tmp", "page.html,page,GZIP",
                                         "img.bin,img,GZIP", "m.js", "e.js"};
};

TEST_F(CompressRealGzip, EmbeddedArraysDecompressToTheResources) {
  put_inputs();
  make_dirs(work + "/tmp");
  // A file at a compressed path may be anyone's: it is neither overwritten nor
  // deleted, and the output is the same.
  put("tmp/page.html.gz", "stale");

  run_result r = run(args);

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ("", r.err);
  std::string out = in_work("site.cpp");
  std::vector<std::string> arrays = arrays_in(out);
  ASSERT_EQ(4u, arrays.size()) << show(out);
  EXPECT_EQ(show(cpp_header + block(0, "page.html", "page", "GZIP", "0", arrays[0]) +
                 block(1, "img.bin", "img", "GZIP", "0", arrays[1]) +
                 block(2, "m.js", "js", "GZIP", "0", arrays[2]) +
                 block(3, "e.js", "js", "GZIP", "0", arrays[3]) + cpp_footer),
            show(out));
  const std::vector<std::string> originals = {page, img, script, ""};
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(arrays[i].size(), 10u);
    // A gzip member whose modification time is 1 second after the epoch.
    EXPECT_EQ(show(std::string("\x1f\x8b\x08", 3)), show(arrays[i].substr(0, 3)));
    EXPECT_EQ(show(std::string("\x01\x00\x00\x00", 4)), show(arrays[i].substr(4, 4)));
    EXPECT_EQ(show(originals[i]), show(decompress(arrays[i])));
  }
  EXPECT_EQ(names{"page.html.gz"}, list_dir(work + "/tmp"));
  EXPECT_EQ("stale", in_work("tmp/page.html.gz"));
}

TEST_F(CompressRealGzip, RunsOverTheSameBytesGiveTheSameOutput) {
  put_inputs();
  make_dirs(work + "/tmp");
  run_result first = run(args);
  ASSERT_EQ(0, first.status) << first.out;
  std::string first_out = in_work("site.cpp");

  // The same bytes copied afresh, with other modification times, a second later,
  // so that a time taken from the inputs or from the clock would show.
  sleep(1);
  run_shell(work, "rm -f page.html img.bin m.js e.js");
  put_inputs();
  ASSERT_EQ(0, run_shell(work, "touch -d '2001-02-03 04:05:06' page.html img.bin m.js e.js"));
  run_result second = run(args);

  EXPECT_EQ(0, second.status);
  EXPECT_EQ(banner, second.out);
  EXPECT_TRUE(first_out == in_work("site.cpp")) << "the two runs differ";
  EXPECT_EQ(names{}, list_dir(work + "/tmp"));
}

// gzip gives a file whose name has no room for ".gz" a shorter name of its own
// (and removes the original), so the stage would find no result and leave
// gzip's file behind: such a name fails before any file is made.
TEST_F(CompressRealGzip, NameWithoutRoomForGzFailsAndLeavesNothing) {
  if (windows_program()) GTEST_SKIP() << "a Windows path holds at most 260 characters in all";
  const std::string name = std::string(252, 'n') + ".js";  // 255 characters, the longest a name may be
  put(name, "app();\n");
  make_dirs(work + "/t");
  for (const std::vector<std::string>& temp : {std::vector<std::string>{"-t", "t"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(temp.empty() ? "-t ." : "-t t");
    std::vector<std::string> a = {name + ",js,GZIP"};
    a.insert(a.end(), temp.begin(), temp.end());
    run_result r = run(a);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "Failed to open compress file " + name + "\n", r.out);
    EXPECT_EQ((names{name, "t"}), list_dir(work));
    EXPECT_EQ(names{}, list_dir(work + "/t"));
  }
  // With three characters less, ".gz" fits and the resource is embedded.
  const std::string shorter = std::string(249, 'n') + ".js";
  put(shorter, "app();\n");
  run_result r = run({shorter + ",js,GZIP", "-t", "t"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(names{}, list_dir(work + "/t"));
}

}  // namespace
