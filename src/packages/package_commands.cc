/*
 * Serves two package commands, both starting with open_manifest. analyze_package checks a .qvp or
 * .zip file and answers its parsed manifest. import_package reads the manifest, then saves each
 * selected report member into the store while holding the database lock. The import reopens the
 * package file for each entry and counts each entry as imported, skipped or failed. A failure
 * inside one entry becomes an error text, and the loop goes on.
 */
#include "packages/package_commands.h"

#include <algorithm>
#include <utility>

#include "database/report_file_io.h"
#include "dispatch/arg_reader.h"
#include "packages/import_result.h"
#include "packages/package_file.h"
#include "packages/package_manifest.h"
#include "packages/zip_archive.h"
#include "util/console.h"

namespace quorvel {
namespace {

constexpr std::string_view kManifestMember = "manifest.json";

// The text after the last "." of the path's last component; none when that
// component has no ".", or only one, in first place.
std::string_view extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place marks a hidden name: ".qvp" gives no extension, while "a.b.qvp" gives
  // "qvp".
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Month first, as "3/2025", in console lines and error texts.
std::string period(int32_t month, int32_t year) {
  return std::to_string(month) + "/" + std::to_string(year);
}

// The manifest's opening of the package, kept open until the command ends.
struct OpenedManifest {
  ZipArchive archive;
  PackageManifest manifest;
};

// Steps shared by both commands: open the file, open it as an archive, find
// and read the manifest, parse it. `not_found` is the command's own text.
Result<OpenedManifest, std::string> open_manifest(const std::string& file_path,
                                                  const char* not_found) {
  auto file = PackageFile::open(file_path);
  if (!file) return Err("Erreur ouverture fichier: " + file.error());
  auto archive = ZipArchive::open(std::move(file).value());
  if (!archive) return Err("Erreur lecture archive: " + archive.error());
  // find selects the member; the read_text below reads whatever member find selected.
  if (!archive->find(kManifestMember)) return Err(std::string(not_found));
  auto text = archive->read_text();
  if (!text) return Err("Erreur lecture manifest: " + text.error());
  auto manifest = read_manifest(*text);
  if (!manifest) return Err("Erreur parsing manifest: " + manifest.error());
  return OpenedManifest{std::move(archive).value(), std::move(manifest).value()};
}

// The import loop, run while `db` is held. Fails only when the package
// cannot be opened again; the entries saved before stay.
Result<ImportResult, std::string> import_entries(
    Database& db, const std::string& file_path, const PackageManifest& manifest,
    const std::optional<std::vector<int32_t>>& selected_months, bool overwrite) {
  int32_t imported = 0;
  int32_t skipped = 0;
  std::vector<std::string> errors;
  for (const PackageReportInfo& entry : manifest.reports) {
    // Matches the month only, not the year: with [1], January of every year in the manifest is
    // imported.
    if (selected_months && std::find(selected_months->begin(), selected_months->end(),
                                     entry.month) == selected_months->end()) {
      ++skipped;
      continue;
    }
    // A failed lookup only means the entry is not known to be kept.
    auto kept = db.has_report(entry.year, entry.month);
    // Only a lookup that succeeded and found the report skips it; a failed lookup goes on to
    // import.
    if (kept.ok() && *kept && !overwrite) {
      ++skipped;
      console_line("⏭️ Rapport " + period(entry.month, entry.year) + " déjà existant, ignoré");
      continue;
    }

    // A reopen or archive failure ends the whole import with that error, unlike a member failure,
    // which only adds an error text.
    auto file = PackageFile::open(file_path);
    if (!file) return Err("Erreur réouverture fichier: " + file.error());
    auto archive = ZipArchive::open(std::move(file).value());
    if (!archive) return Err("Erreur lecture archive: " + archive.error());
    if (auto found = archive->find(entry.file); !found) {
      errors.push_back(period(entry.month, entry.year) + ": Fichier non trouvé - " + found.error());
      continue;
    }
    auto text = archive->read_text();
    if (!text) {
      errors.push_back(period(entry.month, entry.year) + ": Erreur lecture - " + text.error());
      continue;
    }
    // The manifest entry's checksum is passed where a local save passes none.
    if (auto saved = db.save_report(entry.year, entry.month, *text, entry.checksum); !saved) {
      errors.push_back(period(entry.month, entry.year) + ": Erreur sauvegarde - " +
                       saved.error().message());
      continue;
    }
    ++imported;
    console_line("✅ Rapport " + period(entry.month, entry.year) + " importé");
  }
  return make_import_result(imported, skipped, std::move(errors));
}

}  // namespace

CommandResult analyze_package(const std::string& file_path) {
  // Existence is checked before the extension, so a missing "a.txt" answers "Fichier non trouvé".
  if (!path_exists(file_path)) return Err(std::string("Fichier non trouvé"));
  const std::string_view ext = extension(file_path);
  // The comparison is case-sensitive: "PKG.QVP" is refused.
  if (ext != "qvp" && ext != "zip") {
    return Err(std::string("Format de fichier non supporté. Utilisez un fichier .qvp"));
  }
  QUORVEL_ASSIGN_OR_RETURN(
      auto opened, open_manifest(file_path, "Fichier manifest.json non trouvé dans l'archive"));
  const PackageManifest& manifest = opened.manifest;
  // A manifest that parses can still be refused here for its format version or app name.
  if (manifest.format_version != "1.0") {
    return Err("Version de format non supportée: " + manifest.format_version);
  }
  if (manifest.app_name != "Quorvel Pro") {
    return Err(std::string("Ce package n'est pas compatible avec Quorvel Pro"));
  }
  console_line("📦 Package analysé: " + std::to_string(manifest.total_reports) + " rapports, " +
               std::to_string(manifest.total_size) + " bytes");
  return to_json(manifest);
}

CommandResult import_package(AppState& state, const std::string& file_path,
                             const std::optional<std::vector<int32_t>>& selected_months,
                             bool overwrite) {
  // The manifest is read before the lock is taken, so a package without a valid manifest never
  // holds the lock.
  QUORVEL_ASSIGN_OR_RETURN(auto opened,
                           open_manifest(file_path, "Fichier manifest.json non trouvé"));
  // Starts as an error so it can be assigned inside the block; leaving the block releases the
  // database lock before the answer is built.
  Result<ImportResult, std::string> result = Err(std::string());
  {
    QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
    result = import_entries(*db, file_path, opened.manifest, selected_months, overwrite);
  }
  if (!result) return Err(std::move(result).error());
  return to_json(*result);
}

void add_package_commands(CommandTable& table) {
  table.add("analyze_package", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    QUORVEL_ASSIGN_OR_RETURN(auto path, args.text("filePath"));
    return analyze_package(path);
  });
  table.add("import_package", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    QUORVEL_ASSIGN_OR_RETURN(auto path, args.text("filePath"));
    // selectedMonths is optional; when absent, every entry in the manifest is considered.
    QUORVEL_ASSIGN_OR_RETURN(auto months, args.optional_i32_list("selectedMonths"));
    QUORVEL_ASSIGN_OR_RETURN(auto overwrite, args.flag("overwrite"));
    return import_package(call.state<AppState>(), path, months, overwrite);
  });
}

}  // namespace quorvel
