// The headless runner as a user meets it: refused command lines and files end with one clear
// line and a non-zero exit, never a crash; a good run prints the benchmark line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

struct run_result {
  bool exited;  // false: ended by a signal
  int code;
  std::string out, err;
};

std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Headless : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantorix-headless-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    write("rom.sms", std::string(16384, '\0'));  // NOP sled: runs anywhere
  }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  run_result run(const std::string& args) const {
    const std::string command = "cd '" + dir + "' && XDG_DATA_HOME='" + dir + "/data' '" VANTORIX_PROGRAM
                                "' --headless " + args + " >out.txt 2>err.txt";
    const int status = system(command.c_str());
    return {WIFEXITED(status) != 0, WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "/out.txt"),
            slurp(dir + "/err.txt")};
  }
  std::string dir;
};

TEST_F(Headless, RefusedCommandLinesAndFiles) {
  write("empty.sms", "");
  write("big.sms", std::string((4 << 20) + 1, 'x'));
  write("junk.zip", "not an archive");
  struct Case {
    const char* args;
    const char* says;  // part of the last stderr line
    bool one_line = true;  // false: the loader or state file may say more before it
  };
  const Case cases[] = {
      {"--bogus rom.sms", "unknown option '--bogus'"},
      {"", "no ROM given"},
      {"rom.sms rom.sms", "only one ROM"},
      {"--frames rom.sms", "--frames wants a whole number"},
      {"--frames -1 rom.sms", "--frames wants a whole number"},
      {"--frames 10x rom.sms", "--frames wants a whole number"},
      {"--frames 99999999999999999999 rom.sms", "--frames wants a whole number"},
      {"rom.sms --frames", "--frames needs a value"},
      {"--country us rom.sms", "--country is eu or jp"},
      {"--tv secam rom.sms", "--tv is pal, ntsc or alien"},
      {"--input 5-3:up rom.sms", "--input wants"},
      {"--input 1-5/1:up rom.sms", "--input wants"},
      {"--input 1-5:up rom.sms", ""},  // (valid; checked below to exit 0)
      {"--input 1-5 rom.sms", "--input wants"},
      {"--input 1-5:up+jump rom.sms", "--input buttons are"},
      {"--input 1-5:up+ rom.sms", "--input buttons are"},
      {"missing.sms", "failure loading ROM missing.sms"},
      {"empty.sms", "empty image"},
      {"big.sms", "larger than 4 MiB"},
      {"junk.zip", "failure loading ROM junk.zip", false},
      {"--load-state missing.sav rom.sms", "cannot load the save state missing.sav"},
      {"--screenshot no/such/dir/shot.bmp rom.sms", "cannot write no/such/dir/shot.bmp"},
      {"--save-state no/such/dir/x.sav rom.sms", "cannot write the save state", false},
      {"--wav no/such/dir/x.wav rom.sms", "cannot write no/such/dir/x.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const run_result r = run("--frames 2 " + std::string(c.args));
    ASSERT_TRUE(r.exited);
    EXPECT_TRUE(r.out.empty()) << r.out;
    if (c.says[0] == '\0') {
      EXPECT_EQ(r.code, 0) << r.err;
      continue;
    }
    EXPECT_NE(r.code, 0);
    ASSERT_FALSE(r.err.empty());
    ASSERT_EQ(r.err.back(), '\n');
    const size_t start = r.err.rfind('\n', r.err.size() - 2);
    const std::string last = r.err.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_EQ(last.rfind("vantorix: ", 0), 0u) << last;
    EXPECT_NE(last.find(c.says), std::string::npos) << last;
    if (c.one_line) {
      EXPECT_EQ(last, r.err);
    }
  }
}

TEST_F(Headless, BenchPrintsOneLine) {
  const run_result r = run("--bench --frames 30 --tv pal --country jp rom.sms");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("frames=30 seconds=[0-9.]+ fps=[0-9.]+ mhz=[0-9.]+\n"))) << r.out;
}

}  // namespace
