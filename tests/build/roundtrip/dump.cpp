// Lists every resource registered by the generated sources linked into this
// program, one line each in registration order:
//   <url> servlet=<n> flags=<n> size=<n> <bytes in hex>
// With a directory argument it also writes the bytes of the k-th resource to
// <dir>/<k>.bin, so gzip data can be decompressed and compared.
#include <cstdio>
#include <string>

#include "common/interface/httpfile.h"

int main(int argc, char** argv) {
  const char* dir = argc > 1 ? argv[1] : nullptr;
  int k = 0;
  for (const web::httpfile* f = web::httpfile::first(); f; f = f->next(), ++k) {
    std::printf("%s servlet=%d flags=%d size=%zu ", f->url(), f->servlet(), f->flags(), f->size());
    for (std::size_t i = 0; i < f->size(); ++i) std::printf("%02x", f->data()[i]);
    std::printf("\n");
    if (dir) {
      std::string path = std::string(dir) + "/" + std::to_string(k) + ".bin";
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (!out || std::fwrite(f->data(), 1, f->size(), out) != f->size() || std::fclose(out) != 0) {
        std::printf("cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
