// A state saved after N frames and loaded into a fresh program gives, M frames later, the same
// picture as one run of N + M frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The headless program on the test cartridge with its own data directory; the exit status.
int run_program(const std::string& data_home, const std::string& arguments) {
  std::string command = "XDG_DATA_HOME='" + data_home + "' '" VANTORIX_PROGRAM "' --headless --tv alien " +
                        arguments + " '" VANTORIX_TESTCART "' >/dev/null";
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StateDeterminism, LoadedStateRunsOnToTheSamePictureAsAnUnbrokenRun) {
  char pattern[] = "/tmp/vantorix-determinism-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string split = dir + "/split", whole = dir + "/whole";  // data directories
  struct row {
    const char* name;
    int first, more;         // N frames before the save, M after it
    const char* input;       // --input options of the whole run, frames counted from its start
    const char* input_more;  // the same keys in frames counted from the load
  };
  const row rows[] = {
      {"no input", 120, 90, "", ""},
      {"buttons held across the save", 200, 150, "--input 150-260:1+right --input 230-240:up",
       "--input 1-60:1+right --input 30-40:up"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_EQ(system(("rm -rf '" + split + "' '" + whole + "'").c_str()), 0);
    const std::string state = dir + "/at_n.sav", unbroken = dir + "/unbroken.bmp",
                      resumed = dir + "/resumed.bmp";
    // The battery file written at the end of the first run is the cartridge RAM at frame N,
    // which the resumed run reads back, as the unbroken run still holds it.
    const std::string first_input = r.input;
    ASSERT_EQ(run_program(split, "--frames " + std::to_string(r.first) + " " + first_input +
                                     " --save-state " + state),
              0);
    ASSERT_EQ(run_program(whole, "--frames " + std::to_string(r.first + r.more) + " " + first_input +
                                     " --screenshot " + unbroken),
              0);
    ASSERT_EQ(run_program(split, "--load-state " + state + " --frames " + std::to_string(r.more) + " " +
                                     r.input_more + " --screenshot " + resumed),
              0);
    std::vector<char> expected = read_file(unbroken);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(read_file(resumed) == expected) << "pictures differ: " << unbroken << " and " << resumed;
  }
}

}  // namespace
