/*
 * Drives the Updater through fakes so that every step runs on the test thread in a fixed order.
 * FakeTransport keeps each request with its callback, and the test answers it. FakeHost records
 * statuses, questions and the latest answer callback. The spawn function only queues tasks, which
 * drain() runs. A typical flow is check() or install(), then drain(), then answer_latest(offer()),
 * then host_.pending(yes) and drain() again. The fixture builds a prefix holding bin and
 * share/applications files, plus a tmp folder used as temp_root; the tests check that this folder
 * is empty after a failure.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <mutex>

#include "config/build_config.h"
#include "testing/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Keeps every request; the test answers them.
class FakeTransport : public HttpTransport {
 public:
  // Keeps the callback and the id with the request, so a test can answer it later, write through
  // its sink, or match it against cancel ids.
  struct Sent {
    HttpRequest request;
    HttpCallback done;
    TransferId id;
  };
  // Ids count up from 1 because `last` is incremented before use: the first request gets 1 and the
  // second gets 2.
  TransferId start(HttpRequest request, HttpCallback done) override {
    sent.push_back({std::move(request), std::move(done), ++last});
    return last;
  }
  // Only records the id; the test itself delivers the cancelled result through answer_latest.
  void cancel(TransferId id) override { cancelled.push_back(id); }

  std::vector<Sent> sent;
  std::vector<TransferId> cancelled;
  TransferId last = 0;
};

// Only status events are kept. Each ask() replaces `pending`, so host_.pending always answers the
// newest question.
class FakeHost : public UpdaterHost {
 public:
  void emit(const std::string& event, const Json& payload) override {
    if (event == "updater://status") statuses.push_back(payload);
  }
  void ask(const UpdateQuestion& question, std::function<void(bool yes)> answer) override {
    questions.push_back(question.version);
    pending = std::move(answer);
  }
  void show_progress(uint64_t, std::optional<uint64_t>) override {}
  void hide_progress() override {}
  void exit_for_installer() override { exited = true; }

  std::vector<Json> statuses;
  std::vector<std::string> questions;
  std::function<void(bool)> pending;
  bool exited = false;
};

constexpr const char* kArchiveUrl = "https://updates.test/files/quorvel-pro-9.0.0.tar.gz";

class UpdaterTest : public ::testing::Test {
 protected:
  // The refusal test points `program` at a build folder that lacks these files, and the updater
  // then refuses it as not an installed copy.
  UpdaterTest() {
    const fs::path prefix = dir_.path() / "prefix";
    for (const char* file : {"bin/quorvel-pro", "share/applications/com.halvorn.quorvel.desktop"}) {
      fs::create_directories((prefix / file).parent_path());
      std::ofstream(prefix / file) << "x";
    }
    fs::create_directories(dir_.path() / "tmp");
    config_.endpoint = "https://updates.test/api/app/updates/quorvel-gtk/linux-x86_64/4.3.1";
    config_.public_key = build_config::kUpdatePublicKey;
    config_.running_version = "4.3.1";
    config_.target = "linux-x86_64";
    config_.program = prefix / "bin/quorvel-pro";
    config_.temp_root = dir_.path() / "tmp";
  }

  // Built lazily, so a test can change config_ (for example `program`) before first use. Spawned
  // tasks are queued, not run.
  Updater& updater() {
    if (!updater_) {
      updater_ = std::make_unique<Updater>(
          config_, host_, [this](std::function<void()> task) { tasks_.push_back(std::move(task)); },
          transport_);
    }
    return *updater_;
  }
  // Runs the workers' tasks until none is left.
  void drain() {
    // Tasks queued by a running task are taken in the same loop, oldest first.
    while (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    }
  }
  // Answers the latest request and lets the workers go on.
  void answer_latest(HttpResult result) {
    // On an empty list, ASSERT returns from this helper only; the test goes on.
    ASSERT_FALSE(transport_.sent.empty());
    // Answers only the newest request; earlier ones stay unanswered.
    transport_.sent.back().done(std::move(result));
    drain();
  }
  // Offers 9.0.0, which is newer than the running 4.3.1. No download in these tests succeeds, so
  // the signature text is never checked.
  static HttpResult offer() {
    HttpResponse r;
    r.status = 200;
    r.body = std::string(R"({"version":"9.0.0","url":")") + kArchiveUrl +
             R"(","signature":"untrusted comment: x\nRWQ=\ntrusted comment: x\nRWQ=\n"})";
    return r;
  }
  // The cause "refused" is what the page later sees, as "update download failed: refused". The
  // fault defaults to kNone; the cancel test passes kCancelled.
  static HttpResult failed(HttpFault fault = HttpFault::kNone) {
    return Err(HttpError{HttpStage::kSend, "error sending request", kArchiveUrl, "refused", fault});
  }
  // Empty when no status has been emitted yet.
  std::string last_error() const {
    if (host_.statuses.empty()) return "";
    return host_.statuses.back().value("error", "");
  }

  testing::TempDir dir_;
  UpdaterConfig config_;
  FakeTransport transport_;
  FakeHost host_;
  std::deque<std::function<void()>> tasks_;
  std::unique_ptr<Updater> updater_;
};

TEST_F(UpdaterTest, ThePagesInstallAsksUnlessTheUserHasJustSaidYesToThatOffer) {
  // No offer known yet: the endpoint first, then the question.
  updater().install();
  drain();
  ASSERT_EQ(transport_.sent.size(), 1u);
  // Every wait and every body of an update is bounded, https only.
  const HttpRequest& check = transport_.sent[0].request;
  EXPECT_EQ(check.max_body_bytes, kMaxAnswerBytes);
  EXPECT_EQ(check.time_limit, std::chrono::milliseconds(60'000));
  EXPECT_TRUE(check.redirects.https_only);
  EXPECT_EQ(check.redirects.max, 5);
  // The answer's question is for 9.0.0. Answering no must not start the archive request.
  answer_latest(offer());
  ASSERT_EQ(host_.questions, std::vector<std::string>{"9.0.0"});
  host_.pending(false);
  drain();
  EXPECT_EQ(transport_.sent.size(), 1u) << "a declined offer was downloaded";

  // Declined before: asked again, nothing is downloaded without a yes.
  updater().install();
  drain();
  ASSERT_EQ(host_.questions.size(), 2u);
  EXPECT_EQ(transport_.sent.size(), 1u);
  // A yes starts the archive download as the second request.
  host_.pending(true);
  drain();
  ASSERT_EQ(transport_.sent.size(), 2u);
  const HttpRequest& archive = transport_.sent.back().request;
  EXPECT_EQ(archive.url, kArchiveUrl);
  EXPECT_TRUE(archive.redirects.https_only);
  // 512 << 20 equals the default max_archive_bytes, which is 536870912 bytes.
  EXPECT_EQ(archive.max_body_bytes, size_t{512} << 20);
  EXPECT_EQ(archive.time_limit, std::chrono::milliseconds(kDownloadTimeLimit));
  EXPECT_EQ(archive.stall_limit, std::chrono::seconds(60));
  answer_latest(failed());
  EXPECT_EQ(last_error(), "update download failed: refused");

  // Just said yes to it: the page's install goes on without a question.
  updater().install();
  drain();
  EXPECT_EQ(host_.questions.size(), 2u);
  ASSERT_EQ(transport_.sent.size(), 3u);
  EXPECT_EQ(transport_.sent.back().request.url, kArchiveUrl);
}

// The refusal comes after the user's yes but before any archive request, and the process does not
// exit.
TEST_F(UpdaterTest, ACopyThatIsNotInstalledIsRefusedBeforeAnythingIsDownloaded) {
  const fs::path build = dir_.path() / "build/release/quorvel-pro";
  fs::create_directories(build.parent_path());
  std::ofstream(build) << "x";
  config_.program = build;
  updater().check();
  drain();
  answer_latest(offer());
  host_.pending(true);
  drain();
  EXPECT_EQ(transport_.sent.size(), 1u) << "the archive was asked for";
  EXPECT_TRUE(last_error().starts_with("update refused: the running program " + build.string() +
                                       " is not an installed copy"))
      << last_error();
  EXPECT_FALSE(host_.exited);
  EXPECT_TRUE(fs::is_empty(config_.temp_root));
}

TEST_F(UpdaterTest, CancelEndsTheDownloadAndRemovesItsFile) {
  updater().check();
  drain();
  answer_latest(offer());
  host_.pending(true);
  drain();
  ASSERT_EQ(transport_.sent.size(), 2u);
  auto& download = transport_.sent.back();
  ASSERT_TRUE(download.request.sink);
  // Writing four bytes through the sink's descriptor shows that the download's file lives under
  // temp_root.
  ASSERT_EQ(::write(download.request.sink->fd, "part", 4), 4);
  EXPECT_FALSE(fs::is_empty(config_.temp_root));

  updater().cancel();
  // cancel() reaches the transport at once, with the download's id, before any answer arrives.
  EXPECT_EQ(transport_.cancelled, std::vector<TransferId>{download.id});
  // The transport's cancelled fault becomes "update cancelled" rather than a download failure, and
  // the partial file is removed.
  answer_latest(failed(HttpFault::kCancelled));
  EXPECT_EQ(host_.statuses.back(), (Json{{"status", "ERROR"}, {"error", "update cancelled"}}));
  EXPECT_TRUE(fs::is_empty(config_.temp_root)) << "the partial download stayed";

  // Over: a later cancel does nothing, and the offer may be installed again.
  updater().cancel();
  EXPECT_EQ(transport_.cancelled.size(), 1u);
  // After a cancel the offer can still be installed: a third request starts without a question.
  updater().install();
  drain();
  EXPECT_EQ(transport_.sent.size(), 3u);
}

// What the client reports of an answer that never ends, stalls or passes
// its bound reaches the page in the updater's words, and nothing is kept.
TEST_F(UpdaterTest, AnswersPastTheirBoundOrTimeTellWhy) {
  const auto fault = [](HttpFault f, const char* cause) {
    return HttpResult(Err(HttpError{HttpStage::kBody, "request or response body error", kArchiveUrl,
                                    cause, f}));
  };
  updater().check();
  drain();
  // Here 1048576 is 1 << 20. For kTooLarge the page gets the updater's own wording instead of the
  // transport's cause; a timeout's cause passes through as it is.
  answer_latest(fault(HttpFault::kTooLarge, "the answer is larger than the bound of 1048576 bytes"));
  EXPECT_EQ(last_error(), "update check failed: the update answer is too large");
  updater().check();
  drain();
  answer_latest(fault(HttpFault::kTimedOut, "operation timed out"));
  EXPECT_EQ(last_error(), "update check failed: operation timed out");

  updater().check();
  drain();
  answer_latest(offer());
  host_.pending(true);
  drain();
  // 536870912 is 512 << 20, the archive bound.
  answer_latest(fault(HttpFault::kTooLarge, "the answer is larger than the bound of 536870912 bytes"));
  EXPECT_EQ(last_error(), "update download failed: the update archive is too large");
  EXPECT_TRUE(fs::is_empty(config_.temp_root));
  updater().install();
  drain();
  answer_latest(fault(HttpFault::kTimedOut, "operation timed out"));
  EXPECT_EQ(last_error(), "update download failed: operation timed out");
  EXPECT_TRUE(fs::is_empty(config_.temp_root));
  EXPECT_FALSE(host_.exited);
}

}  // namespace
}  // namespace quorvel
