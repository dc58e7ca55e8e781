// The commands the settings tab calls: the back end's settings, the local
// store's summary and deletions, and report packages. Each wrapper writes a
// console error on a rejection and then either answers a fallback (reads and
// deletions, whose failure the tab shows as an empty or unchanged list) or
// passes the failure on (saving and packages, which the tab reports).

import { invoke, openFileDialog } from "./bridge";
import { REPORT_SERVER_URL } from "./config";
import type { ReportIndex } from "./localStore";
import type { ImportResult, PackageManifest } from "./packages";

/** The back end's four settings, as `get_app_settings` answers them. */
export interface AppSettings {
  api_url: string;
  auto_sync: boolean;
  theme: string;
  language: string;
}

/** The settings form: the back end's four settings and the page's own update flag. */
export interface SettingsForm extends AppSettings {
  auto_update: boolean;
}

/** The local store's summary, as `get_storage_info` answers it. */
export interface StorageInfo {
  total_reports: number;
  total_size_bytes: number;
  total_size_formatted: string;
  reports: ReportIndex[];
}

/** The form before the settings arrive, and when they cannot be read. */
export const DEFAULT_SETTINGS: Readonly<SettingsForm> = {
  api_url: REPORT_SERVER_URL,
  auto_sync: false,
  auto_update: true,
  theme: "light",
  language: "fr",
};

export const EMPTY_STORAGE: Readonly<StorageInfo> = {
  total_reports: 0,
  total_size_bytes: 0,
  total_size_formatted: "0 octets",
  reports: [],
};

/** The one filter of the package dialog. */
export const PACKAGE_FILTERS = [{ name: "Quorvel Package", extensions: ["qvp", "zip"] }];

// Calls a command; on a rejection writes `consoleText` and the error, then
// answers `fallback()` or, without one, passes the rejection on.
async function call<T>(command: string, args: Record<string, unknown> | undefined, consoleText: string, fallback?: () => T): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (error) {
    console.error(consoleText, error);
    if (fallback) return fallback();
    throw error;
  }
}

/** The settings; the defaults when they cannot be read. */
export function getAppSettings(): Promise<AppSettings & { auto_update?: boolean }> {
  return call("get_app_settings", undefined, "Error getting settings:", () => ({ ...DEFAULT_SETTINGS }));
}

/** Saves the whole form; `auto_update` travels with it and the back end ignores it. */
export async function saveAppSettings(settings: SettingsForm): Promise<void> {
  await call("save_app_settings", { settings }, "Error saving settings:");
}

/** The store's summary; an empty one when it cannot be read. */
export function getStorageInfo(): Promise<StorageInfo> {
  return call("get_storage_info", undefined, "Error getting storage info:", () => ({ ...EMPTY_STORAGE, reports: [] }));
}

/** Deletes one kept month: true when a row was deleted; false also on a failure. */
export function deleteLocalReport(year: number, month: number): Promise<boolean> {
  return call("delete_local_report", { year, month }, "Error deleting report:", () => false);
}

/** Deletes every kept month: how many; 0 also on a failure. */
export function deleteAllLocalReports(): Promise<number> {
  return call("delete_all_local_reports", undefined, "Error deleting all reports:", () => 0);
}

/** The manifest of a package file; rejects with the command's message. */
export function analyzePackage(filePath: string): Promise<PackageManifest> {
  return call("analyze_package", { filePath }, "Error analyzing package:");
}

/** Imports the chosen months (null: every entry) of a package file. */
export function importPackage(filePath: string, selectedMonths: number[] | null, overwrite: boolean): Promise<ImportResult> {
  return call("import_package", { filePath, selectedMonths, overwrite }, "Error importing package:");
}

/** Asks the user for a package file: its path, or null when cancelled (the dialog picks one file). */
export function choosePackageFile(): Promise<string | null> {
  return openFileDialog({ filters: PACKAGE_FILTERS });
}
