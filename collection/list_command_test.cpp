// qvdmenu --list's lines and JSON objects.
#include "collection/list_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvd {
namespace {

TEST(ListCommand, ALineAndAnObjectForEachDisk) {
  DiskParts d;
  d.place = "GAMES\\TIDEWTCH.ZIP";
  d.kind = DiskKind::Archive;
  d.fields = {
      "Disk 2041: TIDEWATCH", "Astro\tnomy \x82", "Shareware", "README.TXT", "TIDE", "NONE"};
  d.file = "GAMES/TIDEWTCH.ZIP";
  EXPECT_EQ(
      ListLine("/srv/SHELF", d),
      "/srv/SHELF/GAMES/TIDEWTCH.ZIP\tarchive\tDisk 2041: TIDEWATCH\tAstro○nomy é\tShareware\tREADME.TXT\t"
      "TIDE\tNONE\n");
  const nlohmann::json j = nlohmann::json::parse(ListJson("/srv/SHELF", d));
  EXPECT_EQ(j["path"], "/srv/SHELF/GAMES/TIDEWTCH.ZIP");
  EXPECT_EQ(j["place"], "GAMES\\TIDEWTCH.ZIP");
  EXPECT_EQ(j["kind"], "archive");
  EXPECT_EQ(j["heading2"], "Astro○nomy é");
  EXPECT_EQ(j["manual"], "NONE");
  EXPECT_EQ(j.size(), 9u);
  d.problem = "damaged archive (cut)";
  d.kind = DiskKind::None;
  // Inside an archive of the collection, the address goes on through it.
  d.file = "CD.ISO";
  d.inner = "GAMES\\TIDEWTCH.ZIP";
  EXPECT_EQ(ListLine("SHELF/", d),
            "SHELF/CD.ISO/GAMES/TIDEWTCH.ZIP\tunknown\terror: damaged archive (cut)\n");
  EXPECT_EQ(nlohmann::json::parse(ListJson("SHELF/", d)),
            (nlohmann::json{{"path", "SHELF/CD.ISO/GAMES/TIDEWTCH.ZIP"},
                            {"place", "GAMES\\TIDEWTCH.ZIP"},
                            {"kind", "unknown"},
                            {"error", "damaged archive (cut)"}}));
}

// A host name that is no UTF-8 (a Latin-1 name from an old archive): the
// line keeps its bytes, so that the address can be handed back; the JSON
// object stays JSON, the bytes shown as U+FFFD.
TEST(ListCommand, ANameThatIsNoUtf8KeepsTheJsonValid) {
  DiskParts d;
  d.place = "CAF\xC9.ZIP";
  d.file = "CAF\xC9.ZIP";
  d.kind = DiskKind::Archive;
  d.problem = "no DISKID.QVD";
  EXPECT_EQ(ListLine("SHELF", d), "SHELF/CAF\xC9.ZIP\tarchive\terror: no DISKID.QVD\n");
  const nlohmann::json j = nlohmann::json::parse(ListJson("SHELF", d));
  EXPECT_EQ(j["path"], "SHELF/CAF\xEF\xBF\xBD.ZIP");
  EXPECT_EQ(j["place"], "CAF\xEF\xBF\xBD.ZIP");
}

// A described disk: its description's first three lines where a menu disk
// has its headings; in JSON all its lines and its programs.
TEST(ListCommand, ADescribedDisk) {
  DiskParts d;
  d.place = "GAMES\\TIDE.ZIP";
  d.kind = DiskKind::Archive;
  d.described = true;
  d.description = "TIDE WATCH\nTide tables \x82\nShareware\nFourth line";
  d.programs = "TIDE.EXE\nBIN\\SETUP.BAT";
  d.file = "GAMES/TIDE.ZIP";
  EXPECT_EQ(ListLine("SHELF", d),
            "SHELF/GAMES/TIDE.ZIP\tdescribed\tTIDE WATCH\tTide tables é\tShareware\t\t\t\n");
  const nlohmann::json j = nlohmann::json::parse(ListJson("SHELF", d));
  EXPECT_EQ(j, (nlohmann::json{
                   {"path", "SHELF/GAMES/TIDE.ZIP"},
                   {"place", "GAMES\\TIDE.ZIP"},
                   {"kind", "described"},
                   {"description", {"TIDE WATCH", "Tide tables é", "Shareware", "Fourth line"}},
                   {"programs", {"TIDE.EXE", "BIN\\SETUP.BAT"}}}));
  d.description.clear();
  EXPECT_EQ(nlohmann::json::parse(ListJson("SHELF", d))["description"], nlohmann::json::array());
}

}  // namespace
}  // namespace qvd
