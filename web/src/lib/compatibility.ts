// Asks the report server whether this version of the page is still supported.
// A compatible answer is kept for 24 hours under "quorvel_compatibility"; a
// check that fails lets the application through.

import { APP_VERSION } from "./config";

export interface CompatibilityResult {
  compatible: boolean;
  minVersion: string;
  currentVersion: string;
  latestVersion: string;
  updateAvailable: boolean;
  downloadUrl: string | null;
  message: string | null;
  checkedAt: string;
}

export const COMPATIBILITY_CACHE_KEY = "quorvel_compatibility";
export const COMPATIBILITY_CACHE_DURATION = 86_400_000;
export const COMPATIBILITY_TIMEOUT = 10_000;

interface CachedItem {
  result: CompatibilityResult;
  timestamp: number;
}

function readItem(): CachedItem | null | "unreadable" {
  let text: string | null;
  try {
    text = window.localStorage.getItem(COMPATIBILITY_CACHE_KEY);
  } catch {
    return "unreadable";
  }
  if (text === null) return null;
  try {
    const item = JSON.parse(text) as Partial<CachedItem> | null;
    if (
      typeof item !== "object" ||
      item === null ||
      typeof item.timestamp !== "number" ||
      !Number.isFinite(item.timestamp) ||
      typeof item.result !== "object" ||
      item.result === null
    ) {
      return "unreadable";
    }
    return item as CachedItem;
  } catch {
    return "unreadable";
  }
}

/** True when there is no valid cached answer. */
export function needsCompatibilityCheck(): boolean {
  const item = readItem();
  if (item === null || item === "unreadable") return true;
  const age = Date.now() - item.timestamp;
  if (age > COMPATIBILITY_CACHE_DURATION) {
    console.log("⏰ Cache expiré, nouvelle vérification");
    return true;
  }
  console.log(`✅ Cache valide (${Math.round((COMPATIBILITY_CACHE_DURATION - age) / 3_600_000)}h restantes)`);
  return false;
}

/** The cached answer, or null when there is none or it cannot be read. */
export function getCachedCompatibility(): CompatibilityResult | null {
  const item = readItem();
  return item === null || item === "unreadable" ? null : item.result;
}

/** Keeps an answer with the current time. */
export function cacheCompatibility(result: CompatibilityResult): void {
  try {
    window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result, timestamp: Date.now() }));
  } catch (error) {
    console.error("Erreur cache:", error);
  }
}

export function clearCompatibilityCache(): void {
  try {
    window.localStorage.removeItem(COMPATIBILITY_CACHE_KEY);
  } catch {
    // nothing kept
  }
}

interface CompatibilityData {
  compatible?: unknown;
  min_version?: unknown;
  current_version?: unknown;
  latest_version?: unknown;
  update_available?: unknown;
  download_url?: unknown;
  message?: unknown;
}

/**
 * A check's answer, and whether it is the fallback of a check that could not
 * be made (no answer, an unreadable one): the gate lets the page through on
 * it, but nothing was checked.
 */
export interface CompatibilityOutcome {
  result: CompatibilityResult;
  failed: boolean;
}

/** Asks the server at `baseUrl`; never fails. */
export async function checkCompatibility(baseUrl: string): Promise<CompatibilityResult> {
  return (await checkCompatibilityOutcome(baseUrl)).result;
}

/** checkCompatibility, telling the fallback apart. */
export async function checkCompatibilityOutcome(baseUrl: string): Promise<CompatibilityOutcome> {
  const answered = (result: CompatibilityResult) => ({ result, failed: false });
  if (!needsCompatibilityCheck()) {
    const cached = getCachedCompatibility();
    if (cached) return answered(cached);
  }

  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), COMPATIBILITY_TIMEOUT);
  try {
    const response = await fetch(`${baseUrl}/api/app/compatibility?version=${APP_VERSION}`, {
      headers: { Accept: "application/json", "X-App-Version": APP_VERSION },
      signal: controller.signal,
    });
    const body = (await response.json()) as { result?: unknown; message?: unknown; data?: unknown } | null;
    const data = body?.data as CompatibilityData | null | undefined;

    if (response.status === 426 || body?.result === 426) {
      return answered({
        compatible: false,
        minVersion: (data?.min_version || "4.0.0") as string,
        currentVersion: APP_VERSION,
        latestVersion: (data?.latest_version || APP_VERSION) as string,
        updateAvailable: true,
        downloadUrl: (data?.download_url || null) as string | null,
        message: (data?.message || "Version incompatible") as string,
        checkedAt: new Date().toISOString(),
      });
    }

    if (body?.result === 0 || body?.result === 200) {
      if (data === undefined || data === null) throw new Error("Réponse sans données");
      const result = {
        compatible: data.compatible,
        minVersion: data.min_version,
        currentVersion: data.current_version || APP_VERSION,
        latestVersion: data.latest_version,
        updateAvailable: data.update_available,
        downloadUrl: data.download_url,
        message: data.message,
        checkedAt: new Date().toISOString(),
      } as CompatibilityResult;
      if (result.compatible) cacheCompatibility(result);
      return answered(result);
    }

    throw new Error(body?.message ? String(body.message) : "Erreur API");
  } catch (error) {
    console.warn("Erreur vérification compatibilité:", error);
    return {
      result: {
        compatible: true,
        minVersion: "0.0.0",
        currentVersion: APP_VERSION,
        latestVersion: APP_VERSION,
        updateAvailable: false,
        downloadUrl: null,
        message: null,
        checkedAt: new Date().toISOString(),
      },
      failed: true,
    };
  } finally {
    clearTimeout(timer);
  }
}
