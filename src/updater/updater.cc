#include "updater/updater.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "updater/installer_launch.h"
#include "updater/minisign.h"
#include "updater/safe_unpack.h"
#include "updater/version.h"
#include "util/console.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Progress events are sent for at least this many bytes, and for the last
// chunk, so that a large download does not flood the page.
constexpr uint64_t kProgressStep = 256 * 1024;

Result<fs::path, std::string> private_folder(const fs::path& root) {
  std::string pattern = (root / "quorvel-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Err("cannot create a folder in " + root.string() + ": " + std::strerror(errno));
  return fs::path(pattern);
}

}  // namespace

Updater::Updater(UpdaterConfig config, UpdaterHost& host, Spawn spawn)
    : config_(std::move(config)), host_(host), spawn_(std::move(spawn)) {}

void Updater::check() {
  spawn_([this] { run_check(); });
}

void Updater::install() {
  {
    std::lock_guard lock(mutex_);
    if (installing_ || asking_) return;
    installing_ = true;
  }
  spawn_([this] {
    std::optional<UpdateOffer> offer;
    {
      std::lock_guard lock(mutex_);
      offer = offer_;
    }
    run_install(std::move(offer));
  });
}

Result<std::optional<UpdateOffer>, std::string> Updater::fetch_offer() {
  auto running = parse_version(config_.running_version);
  if (!running) return Err("the running version is not a semantic version");
  auto answer = https_get(config_.endpoint, config_.tls, kMaxAnswerBytes);
  if (!answer) return Err("update check failed: " + answer.error());
  auto offer = read_update_answer(answer->status, answer->body, *running);
  if (!offer) return Err("update check failed: " + offer.error());
  return offer;
}

void Updater::run_check() {
  auto offer = fetch_offer();
  if (!offer) return fail(offer.error());
  if (!offer->has_value()) return status("UPTODATE");
  UpdateQuestion question{(*offer)->version, config_.running_version, (*offer)->notes};
  {
    std::lock_guard lock(mutex_);
    offer_ = **offer;
    if (asking_ || installing_) return;  // the open question or the installation stands
    asking_ = true;
  }
  host_.ask(question, [this, chosen = **offer](bool yes) { answered(chosen, yes); });
}

void Updater::answered(UpdateOffer offer, bool yes) {
  {
    std::lock_guard lock(mutex_);
    asking_ = false;
    if (!yes || installing_) return;
    installing_ = true;
  }
  spawn_([this, offer = std::move(offer)] { run_install(offer); });
}

void Updater::run_install(std::optional<UpdateOffer> offer) {
  auto stop = [this] {
    std::lock_guard lock(mutex_);
    installing_ = false;
  };
  if (!offer) {
    auto fetched = fetch_offer();
    if (!fetched || !fetched->has_value()) stop();
    if (!fetched) return fail(fetched.error());
    if (!fetched->has_value()) return status("UPTODATE");
    offer = std::move(*fetched);
  }
  status("PENDING");
  auto done = download_and_start(*offer);
  host_.hide_progress();
  if (!done) {
    stop();
    return fail(done.error());
  }
  console_line("⬆️ Mise à jour " + offer->version + " : installateur lancé");
  status("DONE");
  host_.exit_for_installer();
}

Result<void, std::string> Updater::download_and_start(const UpdateOffer& offer) {
  auto key = read_minisign_key(config_.public_key);
  if (!key) return Err("the built-in update key is unusable: " + key.error());
  QUORVEL_ASSIGN_OR_RETURN(auto folder, private_folder(config_.temp_root));
  auto discard = [&] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  };

  const fs::path archive = folder / "update.archive";
  uint64_t received = 0, unsent = 0;
  host_.show_progress(0, std::nullopt);
  auto downloaded = https_download(
      offer.url, config_.tls, archive, config_.max_archive_bytes,
      [&](uint64_t chunk, std::optional<uint64_t> total) {
        received += chunk;
        unsent += chunk;
        if (unsent < kProgressStep && (!total || received < *total)) return;
        host_.emit(
            "updater://progress",
            Json{{"chunkLength", unsent}, {"contentLength", optional_json(total)}});
        host_.show_progress(received, total);
        unsent = 0;
      });
  if (!downloaded) {
    discard();
    return Err("update download failed: " + downloaded.error());
  }
  if (unsent > 0)
    host_.emit("updater://progress", Json{{"chunkLength", unsent}, {"contentLength", nullptr}});

  if (auto verified = verify_minisign(*key, offer.signature, archive); !verified) {
    discard();
    return Err("update refused: " + verified.error());
  }
  auto unpacked = unpack_update(archive, folder);
  if (!unpacked) {
    discard();
    return Err("update refused: " + unpacked.error());
  }
  std::error_code ignored;
  fs::remove(archive, ignored);
  auto started =
      start_detached(unpacked->installer, {"--passive", "--program", config_.program.string(),
                                           "--wait-pid", std::to_string(::getpid())});
  if (!started) {
    discard();
    return Err(started.error());
  }
  return {};
}

void Updater::fail(const std::string& error) {
  error_line("updater: " + error);
  host_.emit("updater://status", Json{{"status", "ERROR"}, {"error", error}});
}

void Updater::status(const char* status) {
  host_.emit("updater://status", Json{{"status", status}});
}

}  // namespace quorvel
