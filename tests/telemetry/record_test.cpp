// Crash records as the fatal path writes them, read back at the next start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/telemetry/pending.h"

namespace mirelo::telemetry {
namespace {

namespace fs = std::filesystem;

TEST(Record, ReadsWhatTheFatalPathWrites) {
  const std::string text =
      "mirelo-crash 1\ntime 1700000000\nkind exception\ntype std::runtime_error\n"
      "value two\\nlines \\\\ here\nframe 0x401005\nframe 0x7f0000001000\nmaps\n"
      "00400000-00401000 r--p 00000000 08:01 12 /opt/m/bin/mirelo\n"
      "00401000-00402000 r-xp 00001000 08:01 12 /opt/m/bin/mirelo\n"
      "7f0000000000-7f0000002000 r-xp 00000000 08:01 13 /usr/lib/libc.so.6\n"
      "7ffc00000000-7ffc00001000 rw-p 00000000 00:00 0 [stack]\n";
  const auto fault = fault_from_record(text);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->type, "std::runtime_error");
  // The record keeps a value on one line by writing a line break as backslash-n and a backslash as
  // two; reading turns both back.
  EXPECT_EQ(fault->value, "two\nlines \\ here");
  EXPECT_EQ(fault->mechanism, "terminate");
  EXPECT_EQ(fault->timestamp, 1700000000.0);
  EXPECT_EQ(fault->frames, (std::vector<std::uintptr_t>{0x401005, 0x7f0000001000}));
  // Four map lines give two images. The two mirelo mappings join into one range, 0x400000 to
  // 0x402000, and "[stack]" names no file and is left out.
  ASSERT_EQ(fault->images.size(), 2u);
  EXPECT_EQ(fault->images[0].code_file, "/opt/m/bin/mirelo");
  EXPECT_EQ(fault->images[0].start, 0x400000u);
  EXPECT_EQ(fault->images[0].end, 0x402000u);

  const Json event = fatal_event(*fault, {"r", "e"});
  const Json& frames = event.at("exception").at("values").at(0).at("stacktrace").at("frames");
  // Outermost first; each frame names the image it lies in.
  EXPECT_EQ(frames.at(0).at("package"), "/usr/lib/libc.so.6");
  // The record lists 0x401005 first, and the event reverses the order, so that address comes
  // second here. It lies between 0x400000 and 0x402000, hence the mirelo package.
  EXPECT_EQ(frames.at(1).at("package"), "/opt/m/bin/mirelo");

  EXPECT_FALSE(fault_from_record("something else\nkind signal\n"));
  // The first text has the wrong header line; the second has the right one but no kind.
  EXPECT_FALSE(fault_from_record("mirelo-crash 1\ntime 1\n"));
}

TEST(Record, PendingRecordsAreTakenOnceAndCapped) {
  char pattern[] = "/tmp/mirelo-pending-XXXXXX";
  const fs::path data(::mkdtemp(pattern));
  fs::create_directories(pending_dir(data));
  for (int i = 0; i < 12; ++i) {
    std::ofstream(pending_dir(data) / ("crash-" + std::to_string(i) + ".record"))
        << "mirelo-crash 1\nkind signal\n";
  }
  std::ofstream(pending_dir(data) / "notes.txt") << "not ours";
  // The second call finds nothing, so records over the cap are not kept for a later start. The
  // text file survives because its name does not fit the record pattern.
  EXPECT_EQ(take_pending_records(data).size(), kMaxPendingRecords);
  EXPECT_TRUE(take_pending_records(data).empty());
  EXPECT_TRUE(fs::exists(pending_dir(data) / "notes.txt"));
  fs::remove_all(data);
}

}  // namespace
}  // namespace mirelo::telemetry
