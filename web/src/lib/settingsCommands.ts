// The commands the settings tab calls: the back end's settings, the local
// store's summary and deletions, and report packages. Each wrapper writes a
// console error on a rejection and then either answers a fallback (reads and
// deletions, whose failure the tab shows as an empty or unchanged list) or
// passes the failure on (saving and packages, which the tab reports).

import { invoke, openFileDialog } from "./bridge";
import { REPORT_SERVER_URL } from "./config";
import type { ImportResult, PackageManifest, ReportIndex } from "../store/appStore";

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

/** The settings; the defaults when they cannot be read. */
export async function getAppSettings(): Promise<AppSettings & { auto_update?: boolean }> {
  try {
    return await invoke<AppSettings>("get_app_settings");
  } catch (error) {
    console.error("Error getting settings:", error);
    return { ...DEFAULT_SETTINGS };
  }
}

/** Saves the whole form; `auto_update` travels with it and the back end ignores it. */
export async function saveAppSettings(settings: SettingsForm): Promise<void> {
  try {
    await invoke("save_app_settings", { settings });
  } catch (error) {
    console.error("Error saving settings:", error);
    throw error;
  }
}

/** The store's summary; an empty one when it cannot be read. */
export async function getStorageInfo(): Promise<StorageInfo> {
  try {
    return await invoke<StorageInfo>("get_storage_info");
  } catch (error) {
    console.error("Error getting storage info:", error);
    return { ...EMPTY_STORAGE, reports: [] };
  }
}

/** Deletes one kept month: true when a row was deleted; false also on a failure. */
export async function deleteLocalReport(year: number, month: number): Promise<boolean> {
  try {
    return await invoke<boolean>("delete_local_report", { year, month });
  } catch (error) {
    console.error("Error deleting report:", error);
    return false;
  }
}

/** Deletes every kept month: how many; 0 also on a failure. */
export async function deleteAllLocalReports(): Promise<number> {
  try {
    return await invoke<number>("delete_all_local_reports");
  } catch (error) {
    console.error("Error deleting all reports:", error);
    return 0;
  }
}

/** The manifest of a package file; rejects with the command's message. */
export async function analyzePackage(filePath: string): Promise<PackageManifest> {
  try {
    return await invoke<PackageManifest>("analyze_package", { filePath });
  } catch (error) {
    console.error("Error analyzing package:", error);
    throw error;
  }
}

/** Imports the chosen months (null: every entry) of a package file. */
export async function importPackage(
  filePath: string,
  selectedMonths: number[] | null,
  overwrite: boolean,
): Promise<ImportResult> {
  try {
    return await invoke<ImportResult>("import_package", { filePath, selectedMonths, overwrite });
  } catch (error) {
    console.error("Error importing package:", error);
    throw error;
  }
}

/** Asks the user for a package file: its path, or null when cancelled (the dialog picks one file). */
export function choosePackageFile(): Promise<string | null> {
  return openFileDialog({ filters: PACKAGE_FILTERS });
}
