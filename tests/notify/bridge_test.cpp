// The notification exports against a fake notification server on a private bus, in both of the
// languages the bridge answers in.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "fake_server.h"
#include "mrl_notif.h"
#include "notif.h"
#include "notif_runtime.h"
#include "platform/notify/centre.h"
#include "platform/notify/layout.h"

namespace mirelo::notify::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Takes ownership of the text: it is copied before it is freed. A null answer becomes "", which
// Json::parse refuses with an exception, so a missing reply fails the test in the helpers that
// parse it.
std::string take(char* text) {
  std::string out = text != nullptr ? text : "";
  std::free(text);  // NOLINT(cppcoreguidelines-owning-memory): the bridge hands out malloc'ed texts
  return out;
}

// Keeps the order of the requests, which matters because the tests compare whole id lists and not
// sets.
std::vector<std::string> ids_of(const std::vector<Request>& requests) {
  std::vector<std::string> ids;
  ids.reserve(requests.size());
  for (const auto& r : requests) ids.push_back(r.id);
  return ids;
}

// What the host's callback saw, and what was left of the notifications at that moment.
struct Seen {
  Json action;
  std::vector<std::string> pending;
  std::vector<std::string> delivered;
};

// Guards seen, which record_action appends to while a test polls it through seen_actions.
std::mutex seen_mutex;
std::vector<Seen> seen;
// The centre of the running test; the callback reads it without going through the runtime.
std::atomic<Notifications*> watched{nullptr};

// The two id lists are read at the moment of the call, before the lock is taken, so they show
// whether a removal came before the host was told. Pending requests that cannot be read count as
// an empty list. It needs watched to be set, as it dereferences it unchecked.
void record_action(const char* text) {
  Notifications& centre = *watched.load();
  Seen s{Json::parse(text), ids_of(centre.pending().value_or(std::vector<Request>{})),
         ids_of(centre.delivered())};
  std::lock_guard lock(seen_mutex);
  seen.push_back(std::move(s));
}

// Returns a copy made under the lock, so a test can walk the result while further actions arrive.
std::vector<Seen> seen_actions() {
  std::lock_guard lock(seen_mutex);
  return seen;
}

// GLib gives microseconds; dividing by 1000 yields the milliseconds that fireAt is written in.
std::int64_t now_ms() { return g_get_real_time() / 1000; }

// The start of the wall-clock second `ahead` seconds from now, in milliseconds.
std::int64_t second_ahead_ms(std::int64_t ahead) { return (now_ms() / 1000 + ahead) * 1000; }

// A complete request that the bridge accepts as it stands. Tests change or erase one field of it
// to reach the case they want. fire_at is in milliseconds since the epoch, and a null sound leads
// to the default one.
Json request(const std::string& id, const std::string& occ, double fire_at) {
  return Json{{"id", id},
              {"occId", occ},
              {"title", "Water the plants"},
              {"body", "Time’s up"},
              {"fireAt", fire_at},
              {"timeSensitive", true},
              {"sound", nullptr},
              {"actions", true}};
}

// Sends the list through the export and gives back its errors alone; an empty result means that
// nothing was reported. at() throws if the report has no "errors", so a changed report format
// fails the test.
std::vector<std::string> schedule(const Json& list) {
  Json report = Json::parse(take(mrl_notif_schedule(list.dump().c_str())));
  return report.at("errors").get<std::vector<std::string>>();
}

// Asks through the exported function, as the host would, whereas centre().pending() reads the same
// requests directly with all their fields.
std::vector<std::string> pending_ids() {
  return Json::parse(take(mrl_notif_pending())).get<std::vector<std::string>>();
}

Notifications& centre() { return *watched.load(); }

// Counts the durable writes of the saved schedule in its folder: each replacement of the whole
// file (a new file renamed in) and each line appended to its journal.
class ScheduleWrites {
 public:
  // The descriptor is non-blocking so that take() can drain the queue and return. The lines
  // already in the journal become the starting count, so what was written before construction is
  // not counted.
  explicit ScheduleWrites(const fs::path& folder)
      : folder_(folder), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Only renames into the folder are watched, so filling a temporary file beforehand adds
    // nothing to the count.
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    lines_ = journal_lines();
  }
  ~ScheduleWrites() { close(fd_); }
  ScheduleWrites(const ScheduleWrites&) = delete;
  ScheduleWrites& operator=(const ScheduleWrites&) = delete;

  // The writes since the last call.
  int take() {
    int writes = 0;
    // The events are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    // On an empty queue the non-blocking read returns -1, which ends the loop.
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      // One read can bring several records of different lengths: a header followed by len bytes of
      // name. The name is padded with zero bytes, and building a std::string from it stops at the
      // first of them.
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->len > 0 && std::string(event->name) == "notif-schedule.json") ++writes;
        p += sizeof(inotify_event) + event->len;
      }
    }
    // Fewer lines than before: a whole write emptied the journal first.
    const int lines = journal_lines();
    // With 2 lines before and 3 now, one line was appended. With 3 before and 1 now, the journal
    // was emptied and then got one line, so that one is counted here and the rename was counted
    // above.
    writes += lines >= lines_ ? lines - lines_ : lines;
    lines_ = lines;
    return writes;
  }

 private:
  // A journal that does not exist reads as empty text and gives 0. Only lines ended by a line feed
  // count.
  int journal_lines() const {
    std::ifstream in(folder_ / "notif-schedule.journal");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  fs::path folder_;
  int fd_;
  int lines_ = 0;
};

// Gives each test its own temporary home, one installed sound, a fake server and a running centre.
// Derived fixtures change only the language or leave the server out.
class NotificationBridge : public ::testing::Test {
 protected:
  explicit NotificationBridge(bool with_server = true, bool english = true)
      : english_(english), server_(with_server) {}

  void SetUp() override {
    fs::create_directories(resources_ / "sounds");
    fs::create_directories(data_dir());
    // The one sound that is installed. Requests name it mirelo_knock.caf and it is played from the
    // .oga file, while names without such a file fall back to the default sound.
    std::ofstream(resources_ / "sounds" / "mirelo_knock.oga") << "OggS";
    {
      // seen is global and outlives the fixture, so actions from an earlier test in this process
      // must be cleared before the centre starts.
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    start(options());
  }

  void TearDown() override {
    // The runtime ends while watched still points at its centre, because record_action would
    // dereference the pointer if an action came in before the end.
    bridge::end_notif_runtime();
    watched = nullptr;
  }

  // Built afresh from members that do not change during a test, so each restart gets the same
  // language, resources and data folder.
  bridge::NotifRuntimeOptions options() const {
    return bridge::NotifRuntimeOptions{english_, Layout{true, resources_}, data_dir(), &record_action};
  }

  fs::path data_dir() const { return home_.path() / "data" / "app.mirelo.desktop"; }

  void start(const bridge::NotifRuntimeOptions& with) {
    // watched stays null while the runtime is being replaced, so the former centre cannot be
    // reached through it.
    watched = nullptr;
    watched = bridge::start_notif_runtime(with)->centre();
    // A failed ASSERT returns from this helper only. In SetUp, GoogleTest then skips the test
    // body; after restart() the calling test would carry on.
    ASSERT_NE(watched.load(), nullptr);
  }

  // Ends the centre and starts it again on the same data folder, as a new process would.
  void restart() { start(options()); }

  // Replaces the saved schedule while no centre runs; restart() reads it.
  void write_schedule(const Json& doc) {
    bridge::end_notif_runtime();
    watched = nullptr;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // restart() can read it.
    std::ofstream(data_dir() / "notif-schedule.json") << doc.dump();
  }

  bool english_;
  // Must be declared before resources_, whose initializer reads its path.
  TempDir home_;
  fs::path resources_ = home_.path() / "share" / "app.mirelo.desktop";
  // Declared last and therefore destroyed first, by which time TearDown has already ended the
  // runtime that talks to it.
  FakeServer server_;
};

TEST_F(NotificationBridge, ScheduleKeepsGoodRequestsAndReportsTheRest) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  // Of the five requests, the one without a body is refused. The three with an unusable sound are
  // reported but still scheduled, and the last passes without a message, which makes four errors
  // and four pending requests.
  Json no_body = request("mrl.a.1.0", "a", later);
  no_body.erase("body");
  Json unknown_sound = request("mrl.b.1.0", "b", later);
  unknown_sound["sound"] = "mirelo_chime.caf";
  Json absent_file = request("mrl.c.1.0", "c", later);
  absent_file["sound"] = "mirelo_ripple.caf";
  Json escaping = request("mrl.d.1.0", "d", later);
  escaping["sound"] = "../../sounds/mirelo_knock.oga";
  Json present = request("mrl.e.1.0", "e", later);
  present["sound"] = "mirelo_knock.caf";

  const auto errors = schedule(Json::array({no_body, unknown_sound, absent_file, escaping, present}));

  ASSERT_EQ(errors.size(), 4U);
  // rfind with position 0 can match only at the very start, so this is a starts-with check. The
  // rest of the message repeats the request, which the next check looks into.
  EXPECT_EQ(errors[0].rfind("Missing fields: ", 0), 0U) << errors[0];
  EXPECT_NE(errors[0].find("\"id\":\"mrl.a.1.0\""), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1],
            "mrl.b.1.0: sound file mirelo_chime.caf is missing from the app bundle; using the default sound");
  EXPECT_EQ(errors[2].rfind("mrl.c.1.0: sound file mirelo_ripple.caf is missing", 0), 0U) << errors[2];
  EXPECT_EQ(errors[3].rfind("mrl.d.1.0: sound file ../../sounds/mirelo_knock.oga is missing", 0), 0U)
      << errors[3];
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.b.1.0", "mrl.c.1.0", "mrl.d.1.0", "mrl.e.1.0"}));
  const auto kept = centre().pending().value();
  // kept[0] is mrl.b.1.0, whose unusable sound was replaced by the empty string that stands for
  // the default. kept[3] is mrl.e.1.0 and keeps the .caf name it came with; the change to the .oga
  // file happens later, when it is shown.
  EXPECT_EQ(kept[0].sound, "");
  EXPECT_EQ(kept[3].sound, "mirelo_knock.caf");
}

TEST_F(NotificationBridge, ScheduleRefusesAnythingButAListOfObjects) {
  // In "[{}, 2]" one element that is not an object is enough to refuse the whole list, and the
  // empty object beside it gets no "Missing fields" message of its own. Text that does not parse
  // gets the same answer.
  for (const char* text : {"{}", "[1]", "[{}, 2]", "not json", ""}) {
    EXPECT_EQ(take(mrl_notif_schedule(text)), R"({"errors":["Argument is not an array"]})") << text;
  }
  EXPECT_EQ(take(mrl_notif_schedule("[]")), R"({"errors":[]})");
}

TEST_F(NotificationBridge, SameIdReplacesAndTheScheduleSurvivesARestart) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  Json first = request("mrl.a.1.0", "a", later);
  Json second = first;
  second["title"] = "Feed the cat";
  ASSERT_TRUE(schedule(Json::array({first, request("mrl.b.1.0", "b", later)})).empty());
  // Same id and time as the first request, only the title differs. Two pending ids after the
  // restart show that it took the old one's place, and that both commands had reached the disk.
  ASSERT_TRUE(schedule(Json::array({second})).empty());

  restart();

  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.a.1.0", "mrl.b.1.0"}));
  EXPECT_EQ(centre().pending().value()[0].title, "Feed the cat");
}

TEST_F(NotificationBridge, CancelsByIdAndByOccurrence) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  ASSERT_TRUE(schedule(Json::array({request("mrl.a.1.0", "a", later), request("mrl.a.2.0", "a", later),
                                    request("mrl.b.1.0", "b", later), request("mrl.c.1.0", "c", later)}))
                  .empty());

  // The last text names an id that is really pending, so reading it as a cancel list would leave 3
  // requests and fail the count below.
  for (const char* ignored : {"[]", "not json", "[1]", R"({"ids":["mrl.b.1.0"]})"}) {
    EXPECT_EQ(take(mrl_notif_cancel(ignored)), "null");
  }
  EXPECT_EQ(take(mrl_notif_cancel_occ("[]")), "null");
  EXPECT_EQ(pending_ids().size(), 4U);

  // An unknown id is passed over without a report, and the known one beside it is still removed.
  EXPECT_EQ(take(mrl_notif_cancel(R"(["mrl.c.1.0", "no.such.id"])")), "null");
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.a.1.0", "mrl.a.2.0", "mrl.b.1.0"}));

  EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["a"])")), "null");
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.b.1.0"}));
}

TEST_F(NotificationBridge, ByOccurrenceLeavesForeignIdsAlone) {
  // Requests saved without an occurrence are matched by their id, and only "mrl." ids have one.
  const std::int64_t later = now_ms() / 1000 + 3600;
  // The saved form differs from the one the host sends: fireSecond is in whole seconds, where
  // fireAt is in milliseconds.
  auto saved = [&](const char* id) {
    return Json{{"id", id},    {"occId", nullptr}, {"title", "t"},          {"body", "b"},
                {"sound", ""}, {"actions", true},  {"timeSensitive", true}, {"fireSecond", later}};
  };
  write_schedule(Json{{"authorization", "authorized"},
                      {"pending", {saved("foreign.a.1"), saved("mrl.a.9.0"), saved("a.b.c")}}});
  restart();

  EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["a"])")), "null");

  // mrl.a.9.0 yields the occurrence "a" from the part after its prefix and is removed. foreign.a.1
  // has an "a" in the same place but not the prefix, and a.b.c merely begins with it.
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"foreign.a.1", "a.b.c"}));
}

TEST_F(NotificationBridge, ShowsEachRequestAtTheStartOfItsSecond) {
  // Both requests use the last millisecond of this second. For second 1000 that is 1000999, which
  // belongs to second 1000 and not to 1001. Two seconds ahead leaves time to see both still
  // pending first.
  const std::int64_t second = now_ms() / 1000 + 2;
  Json reminder = request("mrl.a.1.0", "a", static_cast<double>(second * 1000 + 999));
  reminder["title"] = "Tea <b> & cake";
  reminder["body"] = "a < b & c > d";
  reminder["sound"] = "mirelo_knock.caf";
  Json digest = request("mrl.day-digest.1.x", "day-digest", static_cast<double>(second * 1000 + 999));
  digest["actions"] = false;
  digest["timeSensitive"] = false;
  ASSERT_TRUE(schedule(Json::array({reminder, digest})).empty());
  EXPECT_EQ(pending_ids().size(), 2U);

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 2; }));

  const auto calls = server_.notify_calls();
  for (const auto& c : calls) {
    EXPECT_GE(c.at_seconds, static_cast<double>(second)) << "shown before its second";
  }
  EXPECT_TRUE(pending_ids().empty());
  // Both are due in the same second and may reach the server in either order, so they are told
  // apart by title.
  const auto& shown = calls[0].summary == reminder["title"] ? calls[0] : calls[1];
  const auto& gathered = calls[0].summary == reminder["title"] ? calls[1] : calls[0];
  // The fake server advertises body markup: the body is escaped, the summary never is.
  EXPECT_EQ(shown.summary, "Tea <b> & cake");
  EXPECT_EQ(shown.body, "a &lt; b &amp; c &gt; d");
  // The list is flat: each key is followed by its label. "default" has an empty label, and a
  // request with actions off carries that pair alone.
  EXPECT_EQ(shown.actions,
            (std::vector<std::string>{"default", "", "complete", "Done", "snooze15", "Snooze 15 min"}));
  // A time-sensitive request is sent with urgency 2, the digest below with 1.
  EXPECT_EQ(shown.urgency, 2);
  // The path is compared in canonical form, since the temporary folder may itself lie behind a
  // symbolic link.
  EXPECT_EQ(shown.sound_file, fs::canonical(resources_ / "sounds" / "mirelo_knock.oga").string());
  EXPECT_EQ(gathered.actions, (std::vector<std::string>{"default", ""}));
  // Desktops attribute and group our notifications by the application's desktop entry.
  for (const auto& c : calls) {
    EXPECT_EQ(c.app_name, "Mirelo");
    EXPECT_EQ(c.app_icon, "app.mirelo.desktop");
    EXPECT_EQ(c.desktop_entry, "app.mirelo.desktop");
  }
  EXPECT_EQ(gathered.urgency, 1);
  // With a null sound the server is given a sound name in place of a file.
  EXPECT_EQ(gathered.sound_name, "message-new-instant");
  // The server records a call before its answer (our notification's number) is back with us.
  EXPECT_TRUE(eventually([&] { return ids_of(centre().delivered()).size() == 2; }));
}

TEST_F(NotificationBridge, TitlesAndBodiesReachTheServerWithoutControlCharacters) {
  // The third input passes its length, as the NUL would otherwise end the string. The fourth is
  // split after \x9b because the escape would take the following 2 as another hex digit. Its
  // two-byte C1 characters each become one space, while U+00A0, just past that range, stays.
  struct Case {
    std::string given;
    std::string shown;
  };
  // Tab and line feed stay; every other C0 control, DEL and the C1 controls become spaces.
  const Case cases[] = {
      {"Tea\x1b[31m red\x07", "Tea [31m red "},
      {"a\r\nb\tc", "a \nb\tc"},
      {std::string("nul\0here", 8) + "\x1f\x7f", "nul here  "},
      {"csi\xc2\x9b"
       "2J\xc2\x85|\xc2\xa0|\u2028",
       "csi 2J |\xc2\xa0|\u2028"},
  };
  Json list = Json::array();
  const auto soon = static_cast<double>(second_ahead_ms(1));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Json r = request("mrl.o" + std::to_string(i) + ".1.0", "o" + std::to_string(i), soon);
    // Notifications may arrive in any order, so the title starts with the case's index, as in
    // "2:". The loop below reads it back to find the expected text.
    r["title"] = std::to_string(i) + ":" + cases[i].given;
    r["body"] = cases[i].given;
    list.push_back(r);
  }
  ASSERT_TRUE(schedule(list).empty());

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == std::size(cases); }));
  for (const auto& call : server_.notify_calls()) {
    const std::size_t i = std::stoul(call.summary.substr(0, call.summary.find(':')));
    EXPECT_EQ(call.summary, std::to_string(i) + ":" + cases[i].shown) << i;
    EXPECT_EQ(call.body, cases[i].shown) << i;
  }
}

TEST_F(NotificationBridge, DoneRemovesTheOccurrenceBeforeTheHostHearsOfIt) {
  const auto soon = static_cast<double>(second_ahead_ms(2));
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  ASSERT_TRUE(schedule(Json::array({request("mrl.a.1.0", "a", soon), request("mrl.a.2.0", "a", later),
                                    request("mrl.b.1.0", "b", later)}))
                  .empty());
  // Waits for the centre and not for the server's record: until the notification's number is known
  // here, an ActionInvoked for it cannot be matched.
  ASSERT_TRUE(eventually([&] { return centre().delivered().size() == 1; }));
  const guint32 shown_id = 1;  // the fake server numbers from 1

  // Neither a stranger on the bus nor an id we never showed speaks for our notifications.
  server_.emit_from_stranger("ActionInvoked", g_variant_new("(us)", shown_id, "complete"));
  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", 999U, "complete"));
  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", shown_id, "complete"));

  ASSERT_TRUE(eventually([] { return !seen_actions().empty(); }));
  const auto actions = seen_actions();
  // Had either of the first two signals been accepted, there would be more than one action.
  ASSERT_EQ(actions.size(), 1U);
  // The JSON type keeps insertion order, so comparing the dumped text also fixes the order of the
  // keys the host receives.
  EXPECT_EQ(actions[0].action.dump(), R"({"action":"complete","occId":"a","notifId":"mrl.a.1.0"})");
  // mrl.a.2.0 was an hour away and is gone too: "complete" ends the whole occurrence, not just the
  // notification shown.
  EXPECT_EQ(actions[0].pending, (std::vector<std::string>{"mrl.b.1.0"}));
  EXPECT_TRUE(actions[0].delivered.empty());
  EXPECT_TRUE(eventually([&] { return server_.close_calls() == std::vector<guint32>{shown_id}; }));
}

TEST_F(NotificationBridge, ClickForwardsOpenAndRemovesNothing) {
  const auto soon = static_cast<double>(second_ahead_ms(2));
  ASSERT_TRUE(schedule(Json::array({request("mrl.a.1.0", "a", soon)})).empty());
  ASSERT_TRUE(eventually([&] { return centre().delivered().size() == 1; }));

  server_.emit_from_server("ActionInvoked", g_variant_new("(us)", 1U, "default"));

  ASSERT_TRUE(eventually([] { return !seen_actions().empty(); }));
  const auto actions = seen_actions();
  EXPECT_EQ(actions[0].action.dump(), R"({"action":"open","occId":"a","notifId":"mrl.a.1.0"})");
  // Opening leaves the notification listed as shown, and the server is not asked to close it.
  EXPECT_EQ(actions[0].delivered, (std::vector<std::string>{"mrl.a.1.0"}));
  EXPECT_TRUE(server_.close_calls().empty());

  // Closed by the user: it is no longer among the shown ones.
  server_.emit_from_server("NotificationClosed", g_variant_new("(uu)", 1U, 2U));
  EXPECT_TRUE(eventually([] { return centre().delivered().empty(); }));
}

// A server sends ActivationToken just before the ActionInvoked it belongs to; the token goes
// with that one action to the host, which raises its window with it.
TEST_F(NotificationBridge, TheServersActivationTokenGoesWithTheActionItPrecedes) {
  const auto soon = static_cast<double>(second_ahead_ms(2));
  ASSERT_TRUE(
      schedule(Json::array({request("mrl.a.1.0", "a", soon), request("mrl.b.1.0", "b", soon)})).empty());
  // Both must be shown so that the numbers 1 and 2 are in use. Which request got which number does
  // not matter, as only the action and the token are checked.
  ASSERT_TRUE(eventually([&] { return centre().delivered().size() == 2; }));

  struct Step {
    bool from_server;
    const char* signal;  // "ActivationToken" or "ActionInvoked"
    guint32 id;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> tokens;  // forwarded with each action, in order; "" for none
  };
  // The cases share the same two notifications, which works because "default" removes nothing. A
  // token wrongly kept from one case would turn up in a later one.
  const std::vector<Case> cases = {
      {"the token goes with its action",
       {{true, "ActivationToken", 1, "tok-a"}, {true, "ActionInvoked", 1, "default"}},
       {"tok-a"}},
      {"a token serves one action",
       {{true, "ActivationToken", 1, "tok-b"},
        {true, "ActionInvoked", 1, "default"},
        {true, "ActionInvoked", 1, "default"}},
       {"tok-b", ""}},
      {"a stranger's token is not taken",
       {{false, "ActivationToken", 1, "tok-c"}, {true, "ActionInvoked", 1, "default"}},
       {""}},
      {"another notification's token waits for that one",
       {{true, "ActivationToken", 2, "tok-d"},
        {true, "ActionInvoked", 1, "default"},
        {true, "ActionInvoked", 2, "default"}},
       {"", "tok-d"}},
      {"the latest token wins",
       {{true, "ActivationToken", 1, "old"},
        {true, "ActivationToken", 1, "new"},
        {true, "ActionInvoked", 1, "default"}},
       {"new"}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    for (const auto& step : c.steps) {
      GVariant* args = g_variant_new("(us)", step.id, step.text);
      if (step.from_server) {
        server_.emit_from_server(step.signal, args);
      } else {
        server_.emit_from_stranger(step.signal, args);
      }
    }
    // Each case lists one token per ActionInvoked it sends, so the number of tokens is also the
    // number of actions to wait for.
    ASSERT_TRUE(eventually([&] { return seen_actions().size() == c.tokens.size(); })) << c.name;
    std::vector<std::string> tokens;
    for (const auto& s : seen_actions()) {
      EXPECT_EQ(s.action["action"], "open") << c.name;
      // An action without the key counts as "", the value the cases use for no token.
      tokens.push_back(s.action.value("activationToken", ""));
    }
    EXPECT_EQ(tokens, c.tokens) << c.name;
  }
}

TEST_F(NotificationBridge, ResponsesMapToHostActions) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  ASSERT_TRUE(
      schedule(Json::array({request("mrl.a.1.0", "a", later), request("mrl.b.1.0", "b", later)})).empty());
  // Builds a request by hand with only the fields a response needs. Without an occurrence, the
  // bridge has to derive one from the id.
  auto reminder = [](const std::string& id, std::optional<std::string> occ) {
    Request r;
    r.id = id;
    r.occ_id = std::move(occ);
    return r;
  };
  struct Case {
    const char* key;
    Request request;
    const char* forwarded;
    std::vector<std::string> pending_after;
  };
  // The cases run in order on one schedule, and only the last one removes anything, so it has to
  // stay last. mrl.b.7.0 is not pending itself, but its id yields the occurrence "b", and so
  // mrl.b.1.0 goes. "other" yields none, so nothing is removed and occId is empty.
  const std::vector<Case> cases = {
      {"default",
       reminder("mrl.a.1.0", "a"),
       R"({"action":"open","occId":"a","notifId":"mrl.a.1.0"})",
       {"mrl.a.1.0", "mrl.b.1.0"}},
      {"dismiss",
       reminder("mrl.a.1.0", "a"),
       R"({"action":"dismiss","occId":"a","notifId":"mrl.a.1.0"})",
       {"mrl.a.1.0", "mrl.b.1.0"}},
      {"unheard-of",
       reminder("mrl.a.1.0", "a"),
       R"({"action":"open","occId":"a","notifId":"mrl.a.1.0"})",
       {"mrl.a.1.0", "mrl.b.1.0"}},
      {"complete",
       reminder("other", std::nullopt),
       R"({"action":"complete","occId":"","notifId":"other"})",
       {"mrl.a.1.0", "mrl.b.1.0"}},
      {"snooze15",
       reminder("mrl.b.7.0", std::nullopt),
       R"({"action":"snooze15","occId":"b","notifId":"mrl.b.7.0"})",
       {"mrl.a.1.0"}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(seen_mutex);
      seen.clear();
    }
    // Called directly, without the server. The host's callback has run by the time it returns, so
    // no waiting is needed.
    bridge::handle_response(*bridge::notif_runtime(), centre(), Response{c.key, c.request});
    const auto actions = seen_actions();
    ASSERT_EQ(actions.size(), 1U) << c.key;
    EXPECT_EQ(actions[0].action.dump(), c.forwarded) << c.key;
    EXPECT_EQ(actions[0].pending, c.pending_after) << c.key;
  }
}

TEST_F(NotificationBridge, AfterARestartLateRequestsAreShownAndOldOnesDropped) {
  const std::int64_t now = now_ms() / 1000;
  auto saved = [&](const char* id, const char* title, std::int64_t second) {
    return Json{{"id", id},    {"occId", "x"},    {"title", title},        {"body", "b"},
                {"sound", ""}, {"actions", true}, {"timeSensitive", true}, {"fireSecond", second}};
  };
  // One request on each side of the limits: an hour ahead stays pending, 5 minutes late is still
  // shown, 20 minutes late is dropped with a line in the log.
  write_schedule(Json{{"authorization", "authorized"},
                      {"pending",
                       {saved("mrl.x.future.0", "future", now + 3600),
                        saved("mrl.x.late.0", "late", now - std::int64_t{5} * 60),
                        saved("mrl.x.old.0", "old", now - std::int64_t{20} * 60)}}});

  // Capturing must begin before the restart, because the old request is dropped while the centre
  // takes up the saved schedule.
  testing::internal::CaptureStderr();
  restart();
  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 1; }));
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(server_.notify_calls()[0].summary, "late");
  // Shown at the centre's very start, it already carries its buttons.
  EXPECT_EQ(server_.notify_calls()[0].actions,
            (std::vector<std::string>{"default", "", "complete", "Done", "snooze15", "Snooze 15 min"}));
  EXPECT_NE(log.find("[notif] dropped notification mrl.x.old.0"), std::string::npos) << log;
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.x.future.0"}));
}

// The status without the settings-program flag, which depends on what this machine has installed.
std::string status_without_settings_app() {
  Json status = Json::parse(take(mrl_notif_status()));
  // An absent flag would be read as null and fail here. EXPECT is used because ASSERT cannot stand
  // in a function that returns a value.
  EXPECT_TRUE(status["settingsApp"].is_boolean());
  status.erase("settingsApp");
  return status.dump();
}

TEST_F(NotificationBridge, PermissionIsAskedOnceAndRemembered) {
  EXPECT_EQ(status_without_settings_app(),
            R"({"bundled":true,"status":"notDetermined","alert":false,"sound":false,"timeSensitive":false})");

  EXPECT_EQ(take(mrl_notif_request()), R"({"granted":true,"error":""})");
  // After this the answer can come only from what was saved in the data folder.
  restart();

  EXPECT_EQ(status_without_settings_app(),
            R"({"bundled":true,"status":"authorized","alert":true,"sound":true,"timeSensitive":true})");
}

TEST_F(NotificationBridge, AHungServerIsGivenUpOn) {
  // The server is on the bus but holds back its answer, so the request has to end with an error by
  // itself. Only the start of that error is compared.
  server_.stall_server_information(20);

  const Json answer = Json::parse(take(mrl_notif_request()));

  EXPECT_EQ(answer["granted"], false);
  EXPECT_EQ(answer["error"].get<std::string>().rfind("No desktop notification service is available (", 0), 0U)
      << answer.dump();
}

TEST_F(NotificationBridge, OneScheduleOrCancelCommandIsOneWriteOfTheSchedule) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  Json list = Json::array();
  for (int i = 0; i < 200; ++i) {
    const std::string occ = "o" + std::to_string(i);
    list.push_back(request("mrl." + occ + ".1.0", occ, later));
  }
  // Lacks nearly every field, so it gives the one error; the 200 good requests must still be saved
  // in a single write.
  list.push_back(Json{{"id", "mrl.x.1.0"}});
  // Created after the centre has started, so writes made during the start are not counted.
  ScheduleWrites writes(data_dir());

  EXPECT_EQ(schedule(list).size(), 1U);
  EXPECT_EQ(writes.take(), 1);
  EXPECT_EQ(take(mrl_notif_cancel(R"(["mrl.o1.1.0", "mrl.o2.1.0", "nothing"])")), "null");
  EXPECT_EQ(writes.take(), 1);
  EXPECT_EQ(take(mrl_notif_cancel_occ(R"(["o3", "o4"])")), "null");
  EXPECT_EQ(writes.take(), 1);
  EXPECT_EQ(take(mrl_notif_cancel(R"(["nothing"])")), "null");
  // A cancel that matches nothing leaves the saved schedule untouched.
  EXPECT_EQ(writes.take(), 0);
  // 200 were accepted; two were cancelled by id and two by occurrence.
  EXPECT_EQ(pending_ids().size(), 196U);
}

TEST_F(NotificationBridge, ABatchThatCannotBeSavedIsRefusedWhole) {
  const auto later = static_cast<double>(now_ms() + 3'600'000);
  ASSERT_TRUE(schedule(Json::array({request("mrl.a.1.0", "a", later)})).empty());
  // The schedule's folder is gone and a plain file stands in its place.
  bridge::end_notif_runtime();
  fs::remove_all(data_dir());
  // Nothing can be created beneath a plain file, so saving fails even for a user whom folder
  // permissions would not stop.
  std::ofstream(data_dir()) << "";
  start(options());

  const auto errors =
      schedule(Json::array({request("mrl.b.1.0", "b", later), request("mrl.c.1.0", "c", later)}));

  // Every request of the refused batch gets its own message, and none of them is kept in memory
  // either.
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[0].rfind("mrl.b.1.0: cannot save the notification schedule: ", 0), 0U) << errors[0];
  EXPECT_EQ(errors[1].rfind("mrl.c.1.0: cannot save the notification schedule: ", 0), 0U) << errors[1];
  EXPECT_TRUE(pending_ids().empty());
}

TEST_F(NotificationBridge, AFarFutureSavedSecondStaysPending) {
  const std::int64_t now = now_ms() / 1000;
  auto saved = [&](const char* id, Json second) {
    return Json{{"id", id},    {"occId", "x"},    {"title", id},           {"body", "b"},
                {"sound", ""}, {"actions", true}, {"timeSensitive", true}, {"fireSecond", second}};
  };
  // The largest 64-bit second overflows as soon as it is multiplied into milliseconds. The late
  // request beside it shows that the centre still handles the rest, and only then is the far one
  // checked.
  write_schedule(Json{
      {"authorization", "authorized"},
      {"pending",
       {saved("mrl.x.far.0", std::numeric_limits<std::int64_t>::max()), saved("mrl.x.late.0", now - 60)}}});
  restart();

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 1; }));
  EXPECT_EQ(server_.notify_calls()[0].summary, "mrl.x.late.0");
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"mrl.x.far.0"}));
}

TEST_F(NotificationBridge, ALoneSurrogateInOneTitleSpoilsNothingElse) {
  const std::string later = std::to_string(now_ms() + 3'600'000);
  // The JSON is put together by hand because the library refuses to parse a lone surrogate escape,
  // so a Json value could not carry it. "sound" and "actions" are left out, and the bridge accepts
  // the request without them.
  auto text = [&](const char* id, const char* title) {
    return std::string(R"({"id":")") + id + R"(","occId":"a","title":")" + title +
           R"(","body":"b","fireAt":)" + later + R"(,"timeSensitive":false})";
  };
  const std::string list = "[" + text("mrl.a.1.0", R"(a\ud800)") + "," + text("mrl.a.2.0", "fine") + "]";

  EXPECT_EQ(take(mrl_notif_schedule(list.c_str())), R"({"errors":[]})");
  // These three bytes are U+FFFD, the replacement character. Only the broken escape is replaced;
  // the "a" before it stays.
  EXPECT_EQ(centre().pending().value()[0].title, "a\xEF\xBF\xBD");
  EXPECT_EQ(centre().pending().value()[1].title, "fine");
}

class ChineseBridge : public NotificationBridge {
 protected:
  ChineseBridge() : NotificationBridge(true, false) {}
};

TEST_F(ChineseBridge, SpeaksChineseWhenTheDesktopDoes) {
  const auto soon = static_cast<double>(second_ahead_ms(2));
  const Json reminder = request("mrl.a.1.0", "a", soon);
  Json no_body = request("mrl.b.1.0", "b", soon);
  no_body.erase("body");
  // Due an hour later than the reminder, so exactly one notification is expected below.
  Json missing_sound = request("mrl.c.1.0", "c", soon + 3'600'000);
  missing_sound["sound"] = "mirelo_ripple.caf";

  const auto errors = schedule(Json::array({no_body, missing_sound, reminder}));

  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[0].rfind("字段缺失：{", 0), 0U) << errors[0];
  EXPECT_EQ(errors[1], "mrl.c.1.0: 铃声文件 mirelo_ripple.caf 不在 App 包里，已改用系统默认声");
  EXPECT_EQ(take(mrl_notif_schedule("{}")), R"({"errors":["参数不是数组"]})");

  ASSERT_TRUE(eventually([&] { return server_.notify_calls().size() == 1; }));
  EXPECT_EQ(server_.notify_calls()[0].actions,
            (std::vector<std::string>{"default", "", "complete", "完成", "snooze15", "暂缓 15 分钟"}));

  // Stalled only now, since the notification above had to be shown first.
  server_.stall_server_information(20);
  const std::string refused = Json::parse(take(mrl_notif_request()))["error"].get<std::string>();
  EXPECT_EQ(refused.rfind("没有可用的系统通知服务（", 0), 0U) << refused;
}

class WithoutServer : public NotificationBridge {
 protected:
  WithoutServer() : NotificationBridge(false) {}
};

TEST_F(WithoutServer, PermissionFailsWithAClearReason) {
  const Json answer = Json::parse(take(mrl_notif_request()));

  EXPECT_EQ(answer["granted"], false);
  EXPECT_EQ(answer["error"].get<std::string>().rfind("No desktop notification service is available (", 0), 0U)
      << answer.dump();
  // A failed request is not remembered as a refusal: the status is still undecided.
  EXPECT_EQ(Json::parse(take(mrl_notif_status()))["status"], "notDetermined");
}

}  // namespace
}  // namespace mirelo::notify::test
