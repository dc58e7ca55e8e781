// The report package commands as the page calls them: the answers' wire types
// and one typed wrapper per command. Each rejects with the command's error
// value, a French message text.

import { invoke } from "./bridge";

/** One month a package holds, as its manifest lists it. */
export interface PackageReportInfo {
  year: number;
  month: number;
  month_name: string;
  [key: string]: unknown;
}

/** A package's manifest as `analyze_package` answers it. */
export interface PackageManifest {
  reports: PackageReportInfo[];
  [key: string]: unknown;
}

/** The answer of `import_package`. */
export interface ImportResult {
  success: boolean;
  message: string;
  imported_count: number;
  skipped_count: number;
  errors: string[];
}

export function analyzePackage(filePath: string): Promise<PackageManifest> {
  return invoke<PackageManifest>("analyze_package", { filePath });
}

/** Imports the package's months; `selectedMonths` null imports them all. */
export function importPackage(filePath: string, selectedMonths: number[] | null, overwrite: boolean): Promise<ImportResult> {
  return invoke<ImportResult>("import_package", { filePath, selectedMonths, overwrite });
}
