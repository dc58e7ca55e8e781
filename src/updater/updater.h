// The self-updater: asks the update endpoint whether a newer version is
// offered, asks the user, then downloads the archive, checks its minisign
// signature, unpacks it, starts its installer and lets the process end.
//
// The page hears it through shell events:
//   updater://status    {status: "PENDING" | "DONE" | "UPTODATE" | "ERROR", error?}
//   updater://progress  {chunkLength, contentLength}
// A failure of any step is an ERROR status with its text and a line on the
// error stream; the program goes on as it was.
//
// Threads: check(), install() and cancel() may be called from any thread and
// return at once. Requests wait on the network thread (`transport`), holding
// no worker; what follows an answer (reading it, checking and unpacking the
// archive) runs on the tasks handed to `spawn`. Only one question is open at
// a time and only one installation runs.
#ifndef QUORVEL_UPDATER_UPDATER_H_
#define QUORVEL_UPDATER_UPDATER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "http/http_transport.h"
#include "updater/update_answer.h"
#include "updater/update_http.h"
#include "util/json.h"

namespace quorvel {

struct UpdaterConfig {
  std::string endpoint;         // the filled-in endpoint address
  std::string public_key;       // Base64 of the minisign public-key file
  std::string running_version;  // "4.3.1"
  std::string target;           // "linux-x86_64", as the archives' signatures name it
  UpdateTls tls;
  std::filesystem::path program;    // the running program, handed to the installer
  std::filesystem::path temp_root;  // where private work folders are made
  uint64_t max_archive_bytes = uint64_t{512} << 20;
};

struct UpdateQuestion {
  std::string version;
  std::string running_version;
  std::string notes;
};

// What the updater needs of the shell. Every member may be called from any
// thread.
class UpdaterHost {
 public:
  virtual ~UpdaterHost() = default;
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // Asks the user whether to install now; `answer` is called once.
  virtual void ask(const UpdateQuestion& question, std::function<void(bool yes)> answer) = 0;
  // The download's progress for the user; `total` is none when unknown.
  virtual void show_progress(uint64_t received, std::optional<uint64_t> total) = 0;
  virtual void hide_progress() = 0;
  // The installer has started: ends the process with exit code 0.
  virtual void exit_for_installer() = 0;
};

using Spawn = std::function<void(std::function<void()>)>;

class Updater {
 public:
  // `transport` outlives the updater.
  Updater(UpdaterConfig config, UpdaterHost& host, Spawn spawn, HttpTransport& transport);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Asks the endpoint; with a newer version offered, asks the user unless a
  // question is open or an installation runs.
  void check();
  // The page asks to install: asks the user about the offer (the endpoint
  // first when none is known), and installs without asking only when the
  // user has just said yes to that offer.
  void install();
  // Ends a running download (the progress window's Cancel): its partial
  // file goes, the status is ERROR "update cancelled" and the program goes
  // on as it was. Nothing happens once the download is over.
  void cancel();

 private:
  using OfferResult = Result<std::optional<UpdateOffer>, std::string>;
  // Asks the endpoint; `then` gets its offer (none when up to date) on a
  // worker.
  void fetch_offer(std::function<void(OfferResult)> then);
  void on_checked(OfferResult offer);
  // Puts the question, unless one is open or an installation runs.
  void ask(const UpdateOffer& offer);
  void answered(UpdateOffer offer, bool yes);
  // On a worker: downloads the archive into a private folder; `downloaded`
  // ends the installation's work on a worker.
  void download(UpdateOffer offer);
  struct DownloadProgress {
    uint64_t received = 0;  // bytes written to the archive
    uint64_t reported = 0;  // bytes the page has been told of
  };
  void downloaded(const UpdateOffer& offer, const std::filesystem::path& folder,
                  const DownloadProgress& progress, HttpResult result);
  Result<void, std::string> verify_and_start(const UpdateOffer& offer,
                                             const std::filesystem::path& folder);
  void end_installation(const std::string& error);
  void fail(const std::string& error);
  void status(const char* status);

  const UpdaterConfig config_;
  UpdaterHost& host_;
  const Spawn spawn_;
  HttpTransport& transport_;

  std::mutex mutex_;  // guards the members below
  bool asking_ = false;
  bool installing_ = false;
  std::optional<UpdateOffer> offer_;
  std::optional<std::string> accepted_;  // the version the user said yes to
  std::optional<TransferId> download_;  // while the archive downloads
  bool cancelled_ = false;              // cancel() came during this download
};

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_UPDATER_H_
