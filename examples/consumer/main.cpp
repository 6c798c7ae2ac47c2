#include <vokra/optimizer.h>

#include <cstdio>

int main() {
  vokra::Options options;  // one bool per option letter, all off
  options.capitalizeTags = true;
  std::string page = "<p class=\"x\">Hello,\n   <b>world</b></p>\n";
  std::puts(vokra::optimize(page, options).c_str());

  // Streaming, standard input to standard output, with the default options.
  vokra::Optimizer optimizer;  // keeps its buffers from one run to the next
  auto read = [](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
    std::size_t got = std::fread(buffer, 1, capacity, stdin);
    return std::ferror(stdin) ? -1 : static_cast<std::ptrdiff_t>(got);
  };
  auto write = [](std::string_view chunk) {
    return std::fwrite(chunk.data(), 1, chunk.size(), stdout) == chunk.size();
  };
  return optimizer.run(read, write, {}) == vokra::PassResult::Ok ? 0 : 1;
}
