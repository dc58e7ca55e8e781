// Test support for the facilities' tests: a temporary folder tree and a way
// to run one command body of a table as the page's call would.
#ifndef QUORVEL_FACILITIES_TEST_CALL_H_
#define QUORVEL_FACILITIES_TEST_CALL_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dispatch/command_table.h"
#include "runtime/worker_pool.h"
#include "testing/recording_responder.h"

namespace quorvel::testing {

// Runs the body of `name` as the page's call would, and waits for its
// answer: a synchronous or asynchronous body on the calling thread, a
// deferred one through `runner` (a pool of its own by default).
inline CommandResult run_command(const CommandTable& table, const std::string& name, Json args,
                                 TaskRunner* runner = nullptr) {
  const CommandEntry* entry = table.find(name);
  if (entry == nullptr) return Err("no command " + name);
  TestCall call = make_call(name, std::move(args), nullptr);
  if (!entry->deferred) return entry->body(call.call);
  WorkerPool own(2);
  invoke_handler(table, runner ? *runner : own, std::move(call.call));
  if (!call.answer->wait(60000)) return Err("no answer from " + name);
  if (call.answer->resolved) return call.answer->value();
  return Err(call.answer->value().get<std::string>());
}

// A fresh temporary folder, removed with its content afterwards.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fs-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  TempTree(const TempTree&) = delete;
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }

  std::filesystem::path file(const std::string& rel, const std::string& bytes) const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_FACILITIES_TEST_CALL_H_
