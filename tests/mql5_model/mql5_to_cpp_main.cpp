// The test build's source step: mql5_to_cpp IN.mq5 OUT.cpp NAME.
#include <fstream>
#include <iostream>
#include <iterator>

#include "mql5_to_cpp.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: mql5_to_cpp IN.mq5 OUT.cpp NAME\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string source(std::istreambuf_iterator<char>(in), {});
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  // NAME becomes part of namespace and function names, so it has to be a valid C++ identifier.
  out << lrv::mql5::mql5_to_cpp(source, argv[3], argv[1]);
  // An output file that cannot be opened leaves the stream failed, which gives 1.
  return out ? 0 : 1;
}
