// make-examples FOLDER: writes the sample HDF and IDD files into FOLDER.
#include <exception>
#include <iostream>

#include "sample_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-examples FOLDER\n";
    return 2;
  }
  try {
    for (const std::string& name : tablora::examples::WriteSampleFiles(argv[1]))
      std::cout << name << '\n';
  } catch (const std::exception& error) {
    std::cerr << "make-examples: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
