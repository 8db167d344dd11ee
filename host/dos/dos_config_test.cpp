// DOSBox's configuration for a disk: the mount lines of each kind of drive A:,
// the start line, the folder names disks are kept under.
#include "host/dos/dos_config.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace qvd {
namespace {

namespace fs = std::filesystem;

// The drives are named relative to the disk's folder DOSBox runs in, so no
// path of the host is in the configuration at all.
TEST(DosConfig, MountsEachKindOfDriveAThenLocksTheMountsAndTypesTheCommand) {
  struct Case {
    DriveAKind kind;
    std::string mount_a;
  };
  const Case cases[] = {
      {DriveAKind::Folder, "@mount a A -t floppy >nul"},
      {DriveAKind::FloppyImage, "@imgmount a A.IMG -t floppy >nul"},
  };
  for (const Case& c : cases) {
    const std::string text = DosboxConfig(c.kind, std::string("START"));
    const std::string autoexec = text.substr(text.find("[autoexec]\n"));
    EXPECT_EQ(autoexec, "[autoexec]\n" + c.mount_a +
                            "\n@mount c C >nul\n@z:\\config.com -securemode >nul\n@a:\nSTART\n");
    // No section but the autoexec one, and no path of the host: every
    // other line is a comment.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line[0] != '#') {
        EXPECT_EQ(line.find('/'), std::string::npos) << line;
      }
      if (line[0] == '[') {
        EXPECT_EQ(line, "[autoexec]");
      }
    }
  }
}

TEST(DosConfig, NothingTypedWhenThereIsNoStartCommand) {
  const std::string text = DosboxConfig(DriveAKind::Folder, std::nullopt);
  EXPECT_TRUE(text.ends_with("@z:\\config.com -securemode >nul\n@a:\n")) << text;
}

TEST(DosConfig, StartLineTypesTheCommandAsWritten) {
  // `line` is what should be typed, or nothing; `refused` tells whether a reason is expected. An
  // empty command and one with a control character both give no line, and differ only there.
  struct Case {
    std::string command;
    std::optional<std::string> line;
    bool refused;
  };
  // The command with a zero byte is built with its length, 4, since a plain literal would end at
  // the zero and pass as "GO".
  const Case cases[] = {
      {"GO", "GO", false},
      {"  INSTALL A: C:  ", "INSTALL A: C:", false},
      {"", std::nullopt, false},
      {"   ", std::nullopt, false},
      {"NONE", std::nullopt, false},
      {"none", std::nullopt, false},
      {" None ", std::nullopt, false},
      {"NONE.EXE", "NONE.EXE", false},
      // '%' reaches the prompt as typed, not as a batch file's variable.
      {"TIDES 50% %PATH%", "TIDES 50%% %%PATH%%", false},
      // Lines the configuration reader would drop or take as a section.
      {"#RUN", "@#RUN", false},
      {"%1", "@%%1", false},
      {"[dosbox]", "@[dosbox]", false},
      // Code page 437 letters pass as they are.
      {"R\x82SUM\x90", "R\x82SUM\x90", false},
      {"GO\x1B[2J", std::nullopt, true},
      {"GO\x7F", std::nullopt, true},
      {std::string("GO\0X", 4), std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Only whether a reason was given is compared, so its wording is free to change.
    std::string refused;
    EXPECT_EQ(StartLine(c.command, refused), c.line) << c.command;
    EXPECT_EQ(!refused.empty(), c.refused) << c.command;
  }
}

TEST(DosConfig, DiskKeysAreSafeFolderNamesAndKeepDisksApart) {
  // Chosen to strain the key: equal names in different folders, leading dots and dashes, a space,
  // a newline, UTF-8, a name far over 32 characters, and "/" and "/disks/.", which both fall back
  // to "disk" and differ by hash alone.
  const std::string paths[] = {
      "/disks/GAME.ZIP",
      "/other/GAME.ZIP",
      "/disks/my game (v2).zip",
      "/disks/..hidden",
      "/disks/-x",
      "/",
      "/disks/\xC3\xA9t\xC3\xA9.img",
      "/disks/" + std::string(200, 'L'),
      "/disks/a\nb",
      "/disks/.",
  };
  std::set<std::string> keys;
  for (const std::string& path : paths) {
    const std::string key = DiskKey(path);
    // The key must come out the same on each call, or a disk's kept drives would not be found
    // again.
    EXPECT_EQ(key, DiskKey(path));
    // The insertion reports false when the key is already in the set, which would mean two disks
    // sharing one folder.
    EXPECT_TRUE(keys.insert(key).second) << key;
    // At most 32 characters of name, then '-' and 16 digits: 49 in all, which the path of 200
    // letters reaches.
    EXPECT_LE(key.size(), 32u + 17u) << key;
    EXPECT_NE(key[0], '.');
    EXPECT_NE(key[0], '-');
    EXPECT_EQ(
        key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-"),
        std::string::npos)
        << key;
  }
  // Only the readable part is compared; the digits after the dash depend on the whole path.
  EXPECT_TRUE(DiskKey("/disks/GAME.ZIP").starts_with("GAME.ZIP-"));
  EXPECT_TRUE(DiskKey("/disks/my game (v2).zip").starts_with("my_game__v2_.zip-"));
  EXPECT_TRUE(DiskKey("/").starts_with("disk-"));
}

TEST(DosConfig, DataFolderFollowsXdgDataHomeElseHome) {
  EXPECT_EQ(DosDataFolder("/x/data", "/home/u"), fs::path("/x/data/qvdmenu/dos"));
  EXPECT_EQ(DosDataFolder(nullptr, "/home/u"), fs::path("/home/u/.local/share/qvdmenu/dos"));
  // An empty or relative XDG_DATA_HOME is treated as unset and HOME decides; when HOME is no
  // absolute path either, there is no folder at all.
  EXPECT_EQ(DosDataFolder("", "/home/u"), fs::path("/home/u/.local/share/qvdmenu/dos"));
  EXPECT_EQ(DosDataFolder("relative", "/home/u"), fs::path("/home/u/.local/share/qvdmenu/dos"));
  EXPECT_EQ(DosDataFolder(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(DosDataFolder(nullptr, "relative"), std::nullopt);
}

}  // namespace
}  // namespace qvd
