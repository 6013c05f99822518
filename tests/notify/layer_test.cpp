// The notification layer's rules that need no bus: the saved schedule, the second a request
// fires at, which sounds are ours, the installed layout, and the exports of a development run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "mrl_notif.h"
#include "notif.h"
#include "platform/notify/action_queue.h"
#include "platform/notify/layout.h"
#include "platform/notify/schedule.h"
#include "sound.h"
#include "util.h"

namespace mirelo::notify::test {
namespace {

namespace fs = std::filesystem;

// Copies the text before freeing it, so the caller must own the pointer and must not use it
// afterwards. A null pointer gives an empty string, and free accepts null.
std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  std::free(text);  // NOLINT(cppcoreguidelines-owning-memory): the bridge hands out malloc'ed texts
  return out;
}

TEST(Schedule, SurvivesTheRoundTripThroughItsFile) {
  Schedule s;
  s.authorization = Authorization::Authorized;
  s.pending.push_back(
      Request{"mrl.a.1.0", "Tea “中文” <b>", "Time’s up", "mirelo_knock.caf", true, "a", true, 1700000000});
  // The second request has no occurrence id and an empty sound: an absent id must come back as
  // absent, not as an empty string. The first one puts quotation marks, markup characters and
  // non-ASCII text through the same path.
  s.pending.push_back(Request{"foreign", "t", "b", "", false, std::nullopt, false, 0});

  EXPECT_EQ(schedule_from_json(schedule_to_json(s)), s);
}

TEST(Schedule, ReadsWhatItCanOfADamagedFile) {
  // A text that is not JSON, or whose top level is not an object, gives no schedule at all. Damage
  // further inside costs only the damaged part.
  EXPECT_EQ(schedule_from_json("{not json"), std::nullopt);
  EXPECT_EQ(schedule_from_json("[]"), std::nullopt);
  // Of these four entries only the first survives: the second lacks fireSecond, the third has a
  // number where occId must be text, and the fourth is no object. The unknown authorization word
  // falls back to NotDetermined instead of failing the read.
  const auto s = schedule_from_json(R"({"authorization":"granted?","pending":[
      {"id":"ok","occId":"a","title":"t","body":"b","sound":"","actions":true,"timeSensitive":false,"fireSecond":5},
      {"id":"no second","occId":"a","title":"t","body":"b","sound":"","actions":true,"timeSensitive":false},
      {"id":"bad occ","occId":3,"title":"t","body":"b","sound":"","actions":true,"timeSensitive":false,"fireSecond":5},
      7]})");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->authorization, Authorization::NotDetermined);
  ASSERT_EQ(s->pending.size(), 1U);
  EXPECT_EQ(s->pending[0].id, "ok");
}

TEST(Schedule, DueRequestsAreShownWithinTenMinutesAndDroppedAfter) {
  const std::int64_t second = 1'700'000'000;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t fire_second;
    std::int64_t now_ms;
    Due expected;
  };
  // Seconds are compared with a clock in milliseconds. The limit is inclusive: exactly
  // kOverdueLimitMs after the start of the second still delivers, one millisecond more drops.
  // Second -1 runs from -1000 to -1 ms, so both ends deliver, while second 0 is still ahead at -1
  // ms. Dividing the clock by 1000 with C++ truncation would turn -1 ms into second 0 and fire
  // that request early.
  const Case cases[] = {
      {second, second * 1000 - 1, Due::Wait},
      {second, second * 1000, Due::Deliver},
      {second, second * 1000 + kOverdueLimitMs, Due::Deliver},
      {second, second * 1000 + kOverdueLimitMs + 1, Due::Drop},
      // Seconds no calendar names must neither overflow nor count as long past.
      {kMax, second * 1000, Due::Wait},
      {kMin, second * 1000, Due::Drop},
      {0, kMin, Due::Wait},
      {-1, -1, Due::Deliver},
      {-1, -1000, Due::Deliver},
      {0, -1, Due::Wait},
      {second, kMax, Due::Drop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(due_state(c.fire_second, c.now_ms), c.expected) << c.fire_second << " at " << c.now_ms;
  }
}

TEST(Schedule, OnlyWhatWasLongLateWhenTheHolderStartedIsDropped) {
  const std::int64_t start_ms = 1'700'000'000'000;
  auto at = [](const char* id, std::int64_t second) {
    Request r;
    r.id = id;
    r.fire_second = second;
    return r;
  };
  // Due while the holder ran: shown however late the wake (a long suspend) comes.
  // Due before it started: shown when at most ten minutes late then, else dropped.
  constexpr std::int64_t kMinute = 60;
  const std::int64_t start = start_ms / 1000;
  std::vector<Request> pending = {at("later", start + 240 * kMinute), at("during", start + kMinute),
                                  at("just before", start - 9 * kMinute),
                                  at("long before", start - 11 * kMinute)};
  // The wake comes 180 minutes after the start. "during" is 179 minutes late but fell due while
  // the holder ran, so it is shown. "just before" was 9 minutes late at the start and is shown
  // too; "long before" was 11 minutes late and is dropped. Only "later", due at 240 minutes, is
  // still ahead.
  const auto split = take_due(pending, start_ms + 180 * kMinute * 1000, start_ms);

  auto ids = [](const std::vector<Request>& rs) {
    std::vector<std::string> out;
    out.reserve(rs.size());
    for (const auto& r : rs) out.push_back(r.id);
    return out;
  };
  // The due requests keep their order in the pending list, not the order of their seconds: "just
  // before" has the earlier second but stands behind "during".
  EXPECT_EQ(ids(split.due), (std::vector<std::string>{"during", "just before"}));
  EXPECT_EQ(ids(split.dropped), std::vector<std::string>{"long before"});
  // take_due edits the list it is given: due and dropped requests both leave it, so neither can be
  // taken a second time.
  EXPECT_EQ(ids(pending), std::vector<std::string>{"later"});
}

TEST(Schedule, AnUnreadableFileIsSetAsideNotEmptied) {
  TempDir dir;
  std::ofstream(dir.path() / "notif-schedule.json") << "{\"pending\": [tru";
  // The capture has to begin before the load, because the message is written to stderr during that
  // call.
  testing::internal::CaptureStderr();

  // The caller gets a usable empty schedule rather than an error, and the log line is how the
  // damage becomes known.
  EXPECT_TRUE(load_schedule(dir.path()).pending.empty());

  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      log.find("[notif] notif-schedule.json is unreadable; set aside as notif-schedule.json.unreadable-"),
      std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(dir.path() / "notif-schedule.json"));
  // Files are counted by the beginning of their name, because the part after "unreadable-" is not
  // fixed here. Exactly one copy must remain.
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    aside += e.path().filename().string().rfind("notif-schedule.json.unreadable-", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(aside, 1);
}

TEST(ActionQueue, KeepsActionsInOrderAcrossRestartsUntilTaken) {
  TempDir dir;
  {
    // The inner block destroys this queue, so the second object below can know the actions only
    // from the file.
    ActionQueue queue(dir.path());
    EXPECT_EQ(queue.push({"complete", "a", "mrl.a.1.0"}), std::nullopt);
    EXPECT_EQ(queue.push({"open", "", "foreign", "tok-1"}), std::nullopt);
  }
  // Masking with perms::all leaves out the file type's "unknown" marker and compares all mode
  // bits, so the file must be exactly 0600: it names what the user did, and nobody else may read
  // it.
  EXPECT_EQ(fs::status(dir.path() / "notif-actions.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ActionQueue again(dir.path());
  // take hands out everything in the order it was pushed and empties the queue. The first action
  // was pushed without an activation token and comes back with an empty one.
  EXPECT_EQ(again.take(),
            (std::vector<HostAction>{{"complete", "a", "mrl.a.1.0"}, {"open", "", "foreign", "tok-1"}}));
  EXPECT_TRUE(again.take().empty());
  // A third queue on the same folder shows that the taking reached the file and not just the
  // memory of the second one.
  EXPECT_TRUE(ActionQueue(dir.path()).empty());
}

TEST(ActionQueue, AFileWithoutActivationTokensStillReads) {
  TempDir dir;
  // The entry has no activationToken key. That alone must not make the file unreadable; the token
  // reads as empty.
  std::ofstream(dir.path() / "notif-actions.json")
      << R"([{"action":"open","occId":"a","notifId":"mrl.a.1.0"}])";
  EXPECT_EQ(ActionQueue(dir.path()).take(), (std::vector<HostAction>{{"open", "a", "mrl.a.1.0", ""}}));
}

TEST(ActionQueue, AnUnreadableFileIsSetAside) {
  // The texts are, in turn, no JSON, an entry without notifId, an object where a list is needed,
  // and a token that is a number. One bad entry sets the whole file aside here, whereas the
  // schedule drops just that entry.
  for (const char* text : {"not json", R"([{"action":"complete","occId":"a"}])", R"({"action":"open"})",
                           R"([{"action":"open","occId":"a","notifId":"n","activationToken":7}])"}) {
    // Each text gets a folder of its own, so that nothing set aside for one case is there for the
    // next.
    TempDir dir;
    std::ofstream(dir.path() / "notif-actions.json") << text;
    testing::internal::CaptureStderr();
    // The constructor itself reads the file and sets it aside, which is why the capture surrounds
    // this line alone.
    ActionQueue queue(dir.path());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(queue.empty()) << text;
    EXPECT_NE(log.find("notif-actions.json is unreadable; set aside"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir.path() / "notif-actions.json")) << text;
  }
}

TEST(Schedule, SecondsBeyondTheCalendarAreClampedOnRead) {
  const auto s = schedule_from_json(R"({"pending":[
      {"id":"max","occId":"a","title":"t","body":"b","sound":"","actions":true,"timeSensitive":false,"fireSecond":9223372036854775807},
      {"id":"unsigned","occId":"a","title":"t","body":"b","sound":"","actions":true,"timeSensitive":false,"fireSecond":18446744073709551615},
      {"id":"min","occId":"a","title":"t","body":"b","sound":"","actions":true,"timeSensitive":false,"fireSecond":-9223372036854775808}]})");
  ASSERT_TRUE(s.has_value());
  ASSERT_EQ(s->pending.size(), 3U);
  EXPECT_EQ(s->pending[0].fire_second, kLastSecond);
  // 18446744073709551615 does not fit a signed 64-bit integer. Converted plainly it would wrap to
  // -1 and then clamp to 0, making a request of the far future due at once, so it has to be
  // clamped before the conversion.
  EXPECT_EQ(s->pending[1].fire_second, kLastSecond);
  EXPECT_EQ(s->pending[2].fire_second, 0);
}

TEST(Schedule, AddingReplacesByIdInPlaceAndRemovingTakesOnlyTheNamed) {
  auto r = [](const char* id, std::int64_t second) {
    Request q;
    q.id = id;
    q.fire_second = second;
    return q;
  };
  std::vector<Request> pending = {r("a", 30), r("b", 10)};
  // "c" with 40 is appended, "a" with 50 replaces the entry at index 0, and "c" with 5 replaces
  // the "c" added earlier in the same call. The result is a 50, b 10, c 5: the last one given
  // wins, and positions stay.
  merge_requests(pending, {r("c", 40), r("a", 50), r("c", 5)});
  ASSERT_EQ(pending.size(), 3U);
  EXPECT_EQ(pending[0], r("a", 50));
  EXPECT_EQ(pending[1], r("b", 10));
  EXPECT_EQ(pending[2], r("c", 5));
  EXPECT_EQ(earliest_second(pending), 5);

  // The result counts the requests really removed, so the unknown "zzz" adds nothing. An empty
  // list of ids removes nothing; it does not mean all.
  EXPECT_EQ(remove_requests(pending, {"b", "zzz"}), 1U);
  EXPECT_EQ(remove_requests(pending, {}), 0U);
  ASSERT_EQ(pending.size(), 2U);
  EXPECT_EQ(pending[1].id, "c");
  EXPECT_EQ(earliest_second({}), std::nullopt);
}

TEST(Schedule, ARequestFiresAtTheStartOfItsSecond) {
  // Milliseconds are rounded down, so 999 ms into a second still belongs to that second. Negative
  // times become 0 and huge ones stop at an upper bound. The bound must be applied before the
  // conversion, since converting 1e300 to a 64-bit integer is undefined in C++.
  const std::pair<double, std::int64_t> cases[] = {
      {1700000000000.0, 1700000000}, {1700000000999.0, 1700000000},
      {1700000001000.0, 1700000001}, {-5.0, 0},
      {1e300, 253402300799},         {0.0, 0},
  };
  for (const auto& [ms, second] : cases) EXPECT_EQ(fire_second_of(ms), second) << ms;
}

TEST(Layout, OnlyOurOwnSoundsInsideTheSoundsFolderAreFound) {
  TempDir dir;
  const fs::path resources = dir.path() / "share" / "app.mirelo.desktop";
  fs::create_directories(resources / "sounds");
  // Requests name a sound with the ending .caf, while the file on disk has the same stem and the
  // ending .oga.
  std::ofstream(resources / "sounds" / "mirelo_knock.oga") << "OggS";
  std::ofstream(dir.path() / "mirelo_morning.oga") << "OggS";
  // A link that leads out of the folder is not one of our files.
  fs::create_symlink(dir.path() / "mirelo_morning.oga", resources / "sounds" / "mirelo_morning.oga");
  // A folder with a fitting name must not pass for a sound, so mere existence is not enough.
  fs::create_directory(resources / "sounds" / "mirelo_ripple.oga");

  EXPECT_EQ(sound_file(resources, "mirelo_knock.caf"),
            fs::canonical(resources / "sounds" / "mirelo_knock.oga"));
  // The first two names have the right form but meet the link and the folder made above; the next
  // two have no file. The others break the form: wrong ending, missing prefix, nothing after the
  // prefix, or path separators. "mirelo_../sounds/mirelo_knock.caf" has both the right beginning
  // and the right ending, so checking only those two would let it through.
  for (const char* name : {"mirelo_morning.caf", "mirelo_ripple.caf", "mirelo_dingdong.caf",
                           "mirelo_chime.caf", "mirelo_knock.oga", "mirelo_knock", "knock.caf", "mirelo_.caf",
                           "", "../mirelo_knock.caf", "mirelo_../sounds/mirelo_knock.caf", "/etc/passwd"}) {
    EXPECT_EQ(sound_file(resources, name), std::nullopt) << name;
  }
  // Without a resources folder nothing is found, even for a good name. Joined to an empty path,
  // "sounds" would be looked up in the current directory.
  EXPECT_EQ(sound_file("", "mirelo_knock.caf"), std::nullopt);
}

TEST(Layout, PackagedMeansInstalledBesideItsSharedFolder) {
  TempDir dir;
  fs::create_directories(dir.path() / "bin");
  fs::create_directories(dir.path() / "share" / "app.mirelo.desktop");
  fs::create_directories(dir.path() / "build" / "src");
  for (const auto& exe : {dir.path() / "bin" / "mirelo", dir.path() / "build" / "src" / "mirelo"}) {
    std::ofstream(exe) << "";
  }

  // The shared folder is looked for beside the executable's own folder: bin/mirelo has
  // share/app.mirelo.desktop there, build/src/mirelo does not. A path with no file behind it is
  // not packaged either, although the shared folder exists next to bin.
  const auto installed = layout_of_executable(dir.path() / "bin" / "mirelo");
  EXPECT_TRUE(installed.packaged);
  EXPECT_EQ(installed.resources, fs::canonical(dir.path()) / "share" / "app.mirelo.desktop");
  EXPECT_FALSE(layout_of_executable(dir.path() / "build" / "src" / "mirelo").packaged);
  EXPECT_FALSE(layout_of_executable(dir.path() / "bin" / "missing").packaged);
  // This test itself runs from the build tree.
  EXPECT_FALSE(layout_of_executable("/proc/self/exe").packaged);
}

TEST(OccIdOf, NamesTheOccurrenceOfARequest) {
  auto of = [](std::string id, std::optional<std::string> occ) {
    Request r;
    r.id = std::move(id);
    r.occ_id = std::move(occ);
    return bridge::occIdOf(r);
  };
  // A given occurrence id wins, whatever the request id looks like. Otherwise it is the first
  // non-empty part after "mrl.", which is why "mrl..abc..1.0" still gives "abc". "mrlabc.x" lacks
  // the dot after the prefix and names none.
  EXPECT_EQ(of("anything", "given"), "given");
  EXPECT_EQ(of("mrl.abc.1700000000000.0", std::nullopt), "abc");
  EXPECT_EQ(of("mrl..abc..1.0", std::nullopt), "abc");
  EXPECT_EQ(of("mrl.day-digest.1700000000000.x1", std::nullopt), "day-digest");
  EXPECT_EQ(of("other.abc.1.0", std::nullopt), std::nullopt);
  EXPECT_EQ(of("mrl.", std::nullopt), std::nullopt);
  EXPECT_EQ(of("mrlabc.x", std::nullopt), std::nullopt);
}

std::mutex callback_mutex;
int callbacks = 0;
// Counts under the mutex, so that a call arriving on another thread is neither lost nor a data
// race.
void count_action(const char*) {
  std::lock_guard lock(callback_mutex);
  ++callbacks;
}

TEST(DevelopmentRun, EveryExportAnswersItsUnavailableForm) {
  // This test runs from the build tree, which is a development run.
  EXPECT_FALSE(mrl_notif_init(&count_action));

  struct Column {
    bool english;
    std::string unavailable;
  };
  for (const Column& c : {Column{true, "Notifications need the installed build"},
                          Column{false, "不是安装好的版本，系统通知不可用"}}) {
    // The unpackaged layout is given outright, and the flag selects the language of the texts. The
    // second pass starts a runtime while the first is still set up, and the answers must then
    // follow the new options.
    bridge::start_notif_runtime(bridge::NotifRuntimeOptions{c.english, Layout{false, {}}, {}, &count_action});
    auto status = nlohmann::ordered_json::parse(take(mrl_notif_status()));
    // Whether a settings program exists depends on the machine, so that key is taken out before
    // the exact comparison. The ordered JSON type keeps the key order of the answer.
    status.erase("settingsApp");
    EXPECT_EQ(status.dump(), R"({"bundled":false,"status":"unavailable"})");
    EXPECT_EQ(take(mrl_notif_request()), R"({"granted":false,"error":")" + c.unavailable + "\"}");
    EXPECT_EQ(take(mrl_notif_schedule("[]")), R"({"errors":[")" + c.unavailable + "\"]}");
    // Even a text that is no JSON gets the unavailable answer, so availability has to be decided
    // before parsing.
    EXPECT_EQ(take(mrl_notif_schedule("not even json")), R"({"errors":[")" + c.unavailable + "\"]}");
    EXPECT_EQ(take(mrl_notif_pending()), "[]");
    mrl_notif_cancel(R"(["mrl.a.1.0"])");
    mrl_notif_cancel_occ(R"(["a"])");
  }
  bridge::end_notif_runtime();
  // The preview is checked after the runtime has ended and takes its files from the layout set
  // here. With no resources folder, even a well-formed name is refused.
  replace_layout(Layout{false, {}});
  EXPECT_FALSE(mrl_sound_preview("mirelo_knock.caf"));
  std::lock_guard lock(callback_mutex);
  EXPECT_EQ(callbacks, 0);
}

// Records what the preview would play, in order.
class ListeningPlayer final : public SoundPlayer {
 public:
  // Keeps a reference, so the vector must outlive the player.
  explicit ListeningPlayer(std::vector<std::string>& heard) : heard_(heard) {}
  void play_preview(const fs::path& file) override {
    // Records the file name alone, because the temporary folder differs from run to run.
    heard_.push_back("stop+play " + file.filename().string());
  }
  void play_alert() override { heard_.emplace_back("stop+alert"); }

 private:
  std::vector<std::string>& heard_;
};

TEST(SoundPreview, PlaysOurSoundsAndTheAlertAndRefusesTheRest) {
  TempDir dir;
  const fs::path resources = dir.path() / "share" / "app.mirelo.desktop";
  fs::create_directories(resources / "sounds");
  for (const char* f : {"mirelo_knock.oga", "mirelo_ripple.oga"}) {
    std::ofstream(resources / "sounds" / f) << "OggS";
  }
  replace_layout(Layout{true, resources});
  std::vector<std::string> heard;
  bridge::replace_sound_player(std::make_unique<ListeningPlayer>(heard));

  EXPECT_TRUE(mrl_sound_preview("mirelo_knock.caf"));
  EXPECT_TRUE(mrl_sound_preview("mirelo_ripple.caf"));
  // An empty name and a null pointer both mean the alert sound; neither counts as a refused name.
  EXPECT_TRUE(mrl_sound_preview(""));
  EXPECT_TRUE(mrl_sound_preview(nullptr));
  for (const char* refused :
       {"mirelo_morning.caf", "mirelo_knock", "../sounds/mirelo_knock.oga", "[]", "bell"}) {
    EXPECT_FALSE(mrl_sound_preview(refused)) << refused;
  }

  // Every preview stops the one before it; a refused name leaves the playing one alone.
  EXPECT_EQ(heard, (std::vector<std::string>{"stop+play mirelo_knock.oga", "stop+play mirelo_ripple.oga",
                                             "stop+alert", "stop+alert"}));
  // Takes the player out before `heard` goes out of scope; left in place, it would refer to a
  // vector that no longer exists.
  bridge::replace_sound_player(nullptr);
}

TEST(NotificationSettings, StartsTheFirstSettingsProgramFoundWithoutAShell) {
  TempDir dir;
  const fs::path out = dir.path() / "args";
  const fs::path script = dir.path() / "systemsettings";
  // The script writes each argument followed by a bar to a .tmp file and then renames it, so once
  // the file `out` exists its content is complete. mv is called by its full path because PATH then
  // names only the temporary folder.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out.string() << ".tmp' && /bin/mv '"
                        << out.string() << ".tmp' '" << out.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* path_now = getenv("PATH");
  // Copies the value, since the setenv calls below may invalidate the pointer from getenv.
  const std::string saved_path = path_now != nullptr ? path_now : "";
  const fs::path empty = dir.path() / "empty";
  fs::create_directories(empty);
  bridge::start_notif_runtime(bridge::NotifRuntimeOptions{true, Layout{false, {}}, {}, &count_action});
  const auto settings_app = [] {
    return nlohmann::ordered_json::parse(take(mrl_notif_status())).at("settingsApp").get<bool>();
  };
  // Two calls under different PATH values show that the status searches PATH anew each time. The
  // results are kept and checked only after PATH is restored, so no failed check can leave it
  // changed.
  setenv("PATH", empty.c_str(), 1);
  const bool without = settings_app();
  setenv("PATH", dir.path().c_str(), 1);
  const bool with = settings_app();

  // Must run while PATH still leads to the script and before the runtime ends.
  mrl_open_notification_settings();

  setenv("PATH", saved_path.c_str(), 1);
  bridge::end_notif_runtime();
  // The status tells the page whether the settings button has anything to open.
  EXPECT_FALSE(without);
  EXPECT_TRUE(with);
  // The started program runs on its own, so its output is polled for, up to the default eight
  // seconds.
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  std::ifstream in(out);
  std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One bar means exactly one argument; a second would show up as further text behind it.
  EXPECT_EQ(args, "kcm_notifications|");
}

}  // namespace
}  // namespace mirelo::notify::test
