// A private working directory for ROM and battery file tests, and small file helpers.
#pragma once
#include <dirent.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "machine/memory.h"
#include "media/rom.h"
#include "shell/platform.h"

inline std::vector<uint8_t> read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline bool file_exists(const std::string& file) { return access(file.c_str(), F_OK) == 0; }

inline std::set<std::string> dir_entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Bytes whose value tells their offset apart: byte i is (i / 512 + i) & 0xFF.
inline std::vector<uint8_t> pattern_bytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = uint8_t(i / 512 + i);
  return bytes;
}

struct zip_member {
  std::string name;
  std::vector<uint8_t> bytes;
};

// An archive with the given members, deflated (method 8) or stored (method 0).
inline void write_zip(const std::string& file, const std::vector<zip_member>& members, int method = 8) {
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  for (const zip_member& m : members) {
    ASSERT_EQ(zipOpenNewFileInZip(zip, m.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, method,
                                  method ? 6 : 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, m.bytes.data(), unsigned(m.bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class MediaTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantorix-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    ASSERT_EQ(host_dirs_init(), 0);
    work = host_work_dir();
    mapper_regs[0] = mapper_regs[1] = mapper_regs[2] = mapper_regs[3] = 0;
  }
  void TearDown() override {
    rom_unload();
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Loads a file as the Open dialog would: the title is its name without directory.
  uint8_t* load(const std::string& name) {
    snprintf(host_rom_title, sizeof host_rom_title, "%s", name.c_str());
    return rom_load((dir + "/" + name).c_str());
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
  std::string dir;   // holds the ROM files; data/ below it is XDG_DATA_HOME
  std::string work;  // the working directory, with a final '/'
};
