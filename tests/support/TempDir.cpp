/*
 * Ties the lifetime of a mkdtemp folder to one object.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cinestrip-test-XXXXXX").string();
  // mkdtemp overwrites the X's in place, leaving the real path in pattern.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("creating a temp folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Taking an error_code keeps filesystem errors from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
