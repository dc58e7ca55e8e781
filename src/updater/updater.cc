/*
 * Runs an update from the check to the installer's start. fetch_offer reads the endpoint's answer,
 * on_checked keeps a newer offer, and ask puts the question to the host. answered starts the
 * download on a worker, and downloaded hands the archive to verify_and_start. That function checks
 * the signature, the release, the payload and the installation, starts the installer, and then the
 * host exits. Network callbacks only pass results to spawn_. The flags, offer, accepted version
 * and transfer are shared under mutex_.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updater/installation.h"
#include "updater/installer_launch.h"
#include "updater/minisign.h"
#include "updater/release_comment.h"
#include "updater/safe_unpack.h"
#include "updater/version.h"
#include "util/console.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Progress events are sent for at least this many bytes, and for the last
// chunk, so that a large download does not flood the page.
constexpr uint64_t kProgressStep = 256 * 1024;

// The error for a download the user ended, kept apart from the failure texts.
constexpr const char* kCancelled = "update cancelled";

// mkdtemp fills in the XXXXXX and creates the folder with mode 0700, so other users cannot write
// into the download's folder.
Result<fs::path, std::string> private_folder(const fs::path& root) {
  std::string pattern = (root / "quorvel-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Err("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
  return fs::path(pattern);
}

// Errors are ignored; it runs only on paths that are already being given up.
void remove_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

Updater::Updater(UpdaterConfig config, UpdaterHost& host, Spawn spawn, HttpTransport& transport)
    : config_(std::move(config)), host_(host), spawn_(std::move(spawn)), transport_(transport) {}

void Updater::check() {
  fetch_offer([this](OfferResult offer) { on_checked(std::move(offer)); });
}

void Updater::install() {
  std::optional<UpdateOffer> offer;
  {
    std::lock_guard lock(mutex_);
    // An open question or a running installation turns a second install into a no-op.
    if (installing_ || asking_) return;
    offer = offer_;
    // The page's install asks first, unless the user has just said yes to
    // this very offer.
    if (offer && accepted_ == offer->version) {
      installing_ = true;
      spawn_([this, offer = *offer] { download(offer); });
      return;
    }
  }
  if (offer) return ask(*offer);
  // With no offer known yet, the check runs first, and on_checked then asks about a newer offer.
  fetch_offer([this](OfferResult fetched) { on_checked(std::move(fetched)); });
}

// Does nothing unless a transfer runs. cancelled_ is set under the lock before the transport is
// told, so downloaded reports a cancel however the transfer ends. The transport is called outside
// the lock.
void Updater::cancel() {
  std::optional<TransferId> id;
  {
    std::lock_guard lock(mutex_);
    if (!download_) return;
    cancelled_ = true;
    id = download_;
  }
  transport_.cancel(*id);
}

void Updater::fetch_offer(std::function<void(OfferResult)> then) {
  auto running = parse_version(config_.running_version);
  if (!running) {
    // Even this early error reaches `then` through spawn_, like every other result.
    spawn_([then] { then(Err(std::string("the running version is not a semantic version"))); });
    return;
  }
  // Answered on the network thread: the answer is read on a worker.
  transport_.start(endpoint_request(config_.endpoint, config_.tls, kMaxAnswerBytes),
                   [this, then, running = *running](HttpResult answer) {
                     spawn_([then, running, answer = std::move(answer)] {
                       if (!answer) {
                         return then(Err("update check failed: " +
                                         update_failure(answer.error(), false)));
                       }
                       auto offer = read_update_answer(answer->status, answer->body, running);
                       if (!offer) return then(Err("update check failed: " + offer.error()));
                       then(std::move(offer));
                     });
                   });
}

void Updater::on_checked(OfferResult offer) {
  if (!offer) return fail(offer.error());
  if (!offer->has_value()) return status("UPTODATE");
  {
    std::lock_guard lock(mutex_);
    // The offer is kept so that a later install() can ask about it again, or start it directly
    // once it has been accepted.
    offer_ = **offer;
  }
  ask(**offer);
}

void Updater::ask(const UpdateOffer& offer) {
  {
    std::lock_guard lock(mutex_);
    if (asking_ || installing_) return;  // the open question or the installation stands
    asking_ = true;
  }
  UpdateQuestion question{offer.version, config_.running_version, offer.notes};
  // The reply may come later; answered clears asking_ whatever it is.
  host_.ask(question, [this, offer](bool yes) { answered(offer, yes); });
}

void Updater::answered(UpdateOffer offer, bool yes) {
  {
    std::lock_guard lock(mutex_);
    asking_ = false;
    if (!yes || installing_) return;
    // accepted_ lets a later install() of this same version skip the question.
    accepted_ = offer.version;
    installing_ = true;
  }
  spawn_([this, offer = std::move(offer)] { download(offer); });
}

void Updater::download(UpdateOffer offer) {
  status("PENDING");
  // The key and the installation are checked before anything is fetched; verify_and_start checks
  // both again after the download.
  if (auto key = read_minisign_key(config_.public_key); !key) {
    return end_installation("the built-in update key is unusable: " + key.error());
  }
  // The installer runs once this program has ended: what it needs is
  // checked while the program still runs.
  if (auto installation = find_installation(config_.program); !installation) {
    return end_installation("update refused: " + installation.error());
  }
  auto folder = private_folder(config_.temp_root);
  if (!folder) return end_installation(folder.error());
  const fs::path archive = *folder / "update.archive";
  // O_EXCL with mode 0600: the file must be new in the fresh folder and readable only by its
  // owner.
  const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const std::string error = "cannot create " + archive.string() + ": " + std::strerror(errno);
    remove_folder(*folder);
    return end_installation("update download failed: " + error);
  }

  // The progress runs on the network thread, one chunk after another; the
  // outcome is read after it, on a worker.
  auto progress = std::make_shared<DownloadProgress>();
  auto sink = std::make_shared<FileSink>();
  sink->fd = fd;
  // Sends an event once 256 KiB have arrived since the last event, or when the known total is
  // reached. With reported at 0, receiving 200000 sends nothing, while receiving 300000 sends
  // chunkLength 300000 and moves reported to 300000.
  sink->progress = [this, progress](uint64_t received, std::optional<uint64_t> total) {
    progress->received = received;
    const uint64_t unsent = received - progress->reported;
    if (unsent < kProgressStep && (!total || received < *total)) return;
    host_.emit("updater://progress",
               Json{{"chunkLength", unsent}, {"contentLength", optional_json(total)}});
    host_.show_progress(received, total);
    progress->reported = received;
  };
  // An empty progress display shows before the first byte arrives.
  host_.show_progress(0, std::nullopt);

  // The lock is held while the transfer starts. downloaded locks mutex_ on a worker, so it cannot
  // clear download_ before the transfer's id is stored in it.
  std::lock_guard lock(mutex_);
  cancelled_ = false;
  // The completion callback closes the file on the network thread before the worker reads the
  // archive.
  download_ = transport_.start(
      archive_request(offer.url, config_.tls, sink, config_.max_archive_bytes),
      [this, offer, folder = *folder, fd, progress](HttpResult result) {
        ::close(fd);
        spawn_([this, offer, folder, progress, result = std::move(result)]() mutable {
          downloaded(offer, folder, *progress, std::move(result));
        });
      });
}

void Updater::downloaded(const UpdateOffer& offer, const fs::path& folder,
                         const DownloadProgress& progress, HttpResult result) {
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    // download_ is cleared first, so a cancel from now on does nothing.
    download_.reset();
    cancelled = cancelled_;
  }
  host_.hide_progress();
  if (!result || !result->success() || result->status != 200) {
    remove_folder(folder);
    // A cancel wins over any other error, whether it was seen through the flag or reported by the
    // transport.
    if (cancelled || (!result && result.error().fault == HttpFault::kCancelled)) {
      return end_installation(kCancelled);
    }
    if (!result) {
      return end_installation("update download failed: " + update_failure(result.error(), true));
    }
    return end_installation("update download failed: the update archive's server answered HTTP " +
                            std::to_string(result->status));
  }
  // The last bytes of a download of unknown length.
  if (progress.received > progress.reported) {
    host_.emit("updater://progress", Json{{"chunkLength", progress.received - progress.reported},
                                          {"contentLength", nullptr}});
  }
  // On any failure the whole private folder is removed, with the archive and anything unpacked.
  auto started = verify_and_start(offer, folder);
  if (!started) {
    remove_folder(folder);
    return end_installation(started.error());
  }
  // Logs a console line naming the version once the installer has started.
  console_line("⬆️ Mise à jour " + offer.version + " : installateur lancé");
  status("DONE");
  // The installer was given this process's pid with --wait-pid; the host now ends the program.
  host_.exit_for_installer();
}

Result<void, std::string> Updater::verify_and_start(const UpdateOffer& offer,
                                                    const fs::path& folder) {
  auto key = read_minisign_key(config_.public_key);
  if (!key) return Err("the built-in update key is unusable: " + key.error());
  const fs::path archive = folder / "update.archive";
  auto verified = verify_minisign(*key, offer.signature, archive);
  if (!verified) return Err("update refused: " + verified.error());
  // Nothing is unpacked before the signature says this is the offered release.
  if (auto release = check_release_comment(*verified, offer.version, config_.target); !release) {
    return Err("update refused: " + release.error());
  }
  // unpack_update makes its own update-XXXXXX folder inside the private folder. The archive is
  // removed afterwards, and a failure to remove it is ignored.
  auto unpacked = unpack_update(archive, folder);
  if (!unpacked) return Err("update refused: " + unpacked.error());
  std::error_code ignored;
  fs::remove(archive, ignored);
  QUORVEL_ASSIGN_OR_RETURN(auto installation, find_installation(config_.program));
  // Both checks compare the current installation with the unpacked payload folder.
  if (auto replaceable = check_replaceable(installation, unpacked->folder / "payload");
      !replaceable) {
    return Err("update refused: " + replaceable.error());
  }
  if (auto space = check_free_space(installation, unpacked->folder / "payload"); !space) {
    return Err("update refused: " + space.error());
  }
  // Through the shell, so that a temporary folder mounted noexec does not
  // keep it from running.
  return start_detached("/bin/sh", {unpacked->installer.string(), "--passive", "--program",
                                    installation.program.string(), "--wait-pid",
                                    std::to_string(::getpid())});
}

// Every install that ends without starting the installer passes through here. It clears
// installing_ so that install() can start again, and hides the progress before the error is sent.
void Updater::end_installation(const std::string& error) {
  {
    std::lock_guard lock(mutex_);
    installing_ = false;
  }
  host_.hide_progress();
  fail(error);
}

// Logs the error to stderr with an "updater:" prefix and tells the page through an ERROR status
// event.
void Updater::fail(const std::string& error) {
  error_line("updater: " + error);
  host_.emit("updater://status", Json{{"status", "ERROR"}, {"error", error}});
}

void Updater::status(const char* status) {
  host_.emit("updater://status", Json{{"status", status}});
}

}  // namespace quorvel
