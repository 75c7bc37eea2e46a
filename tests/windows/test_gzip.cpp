// A gzip for the end-to-end tests on Windows: `gzip -f -9 FILE` writes FILE.gz
// (a gzip member holding FILE's name and modification time, compressed at level 9)
// and removes FILE, as gzip does. Other options are not understood.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "gzip: %s: %s\n", path.c_str(), what);
  return 1;
}

bool read_all(const std::string& path, std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 6;
  std::string path;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-f") continue;
    if (a.size() == 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '9') {
      level = a[1] - '0';
    } else if (a[0] == '-' || !path.empty()) {
      std::fprintf(stderr, "gzip: unsupported argument %s\n", a.c_str());
      return 1;
    } else {
      path = a;
    }
  }
  if (path.empty()) return fail("no file", "-");
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
    return fail("not a regular file", path);
  std::vector<unsigned char> in;
  if (!read_all(path, in)) return fail("cannot read", path);

  z_stream z;
  std::memset(&z, 0, sizeof z);
  // windowBits 15 + 16: a gzip wrapper with the header set below.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail("deflateInit2 failed", path);
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  gz_header header;
  std::memset(&header, 0, sizeof header);
  header.time = static_cast<uLong>(st.st_mtime);
  header.name = reinterpret_cast<Bytef*>(name.data());
  header.os = 0;  // FAT file system, as Windows ports of gzip write
  deflateSetHeader(&z, &header);
  std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(in.size())) + name.size() + 64);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  std::size_t size = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return fail("deflate failed", path);

  std::string gz_path = path + ".gz";
  std::FILE* f = std::fopen(gz_path.c_str(), "wb");
  if (!f) return fail("cannot create", gz_path);
  bool ok = std::fwrite(out.data(), 1, size, f) == size;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) return fail("cannot write", gz_path);
  return std::remove(path.c_str()) == 0 ? 0 : fail("cannot remove", path);
}
