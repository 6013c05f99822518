#pragma once
// The session agent's object on the session bus: it holds the notification centre (the schedule,
// its wake sources and the notification server), answers the application's calls on the private
// interface, and routes the user's answers to reminders: to the attached application at once,
// or into the action queue while the application is closed, starting it to take them.

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/notify/layout.h"

namespace mirelo::agent {

struct AgentOptions {
  std::filesystem::path data_dir;
  notify::Layout layout;              // where our sound files are
  std::filesystem::path application;  // started to take actions while it is closed; empty: never
  bool english = false;               // the button language until the application says otherwise
  std::chrono::milliseconds call_timeout{3000};
};

class AgentService {
 public:
  // On the thread that runs the thread-default main context, which then dispatches the calls.
  // Registers the object; `registered()` says whether that worked.
  AgentService(GDBusConnection* bus, AgentOptions options);
  ~AgentService();
  AgentService(const AgentService&) = delete;
  AgentService& operator=(const AgentService&) = delete;
  AgentService(AgentService&&) = delete;
  AgentService& operator=(AgentService&&) = delete;

  bool registered() const;
  // Starts the notification centre; called once this agent holds its bus name, so a second
  // agent that is about to give up never shows anything.
  void start();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirelo::agent
