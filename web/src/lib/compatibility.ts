// Asks the report server whether this version of the page is still supported.
// A compatible answer is kept for 24 hours under "quorvel_compatibility"; a
// check that fails lets the application through.

import { APP_VERSION } from "./config";
import { firstClusters } from "./text";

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

/** The check's answer without a request: the cached one while it is valid, else null. */
export function keptCompatibility(): CompatibilityResult | null {
  return needsCompatibilityCheck() ? null : getCachedCompatibility();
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
 * Why a check could not be made: no answer came (no connection, the time
 * limit), or the server answered with HTTP `status` something that cannot be
 * used: a body that is not JSON ("unreadable"), a success without `data`
 * ("no-data"), another `result` ("unexpected"), with the server's own `message`
 * when it sent one (cut to MESSAGE_LIMIT characters).
 */
export type CheckFailure = { answered: false } | { answered: true; status: number; reason: AnswerFault; message: string | null };
export type AnswerFault = "unreadable" | "no-data" | "unexpected";

/**
 * A check's answer, and whether it is the fallback of a check that could not
 * be made (then with `failure`, why): the gate lets the page through on it,
 * but nothing was checked.
 */
export interface CompatibilityOutcome {
  result: CompatibilityResult;
  failed: boolean;
  failure?: CheckFailure;
}

/** The longest server message shown, in characters as drawn; a longer one ends in an ellipsis. */
export const MESSAGE_LIMIT = 200;

/** A server's message as text to show: a non-empty text or number, cut to MESSAGE_LIMIT; else null. */
function serverMessage(value: unknown): string | null {
  if (typeof value !== "string" && typeof value !== "number") return null;
  const text = String(value).trim();
  if (text === "") return null;
  const kept = firstClusters(text, MESSAGE_LIMIT);
  return kept.length < text.length ? `${kept}\u2026` : text;
}

/** An answer that came but cannot be used. */
class UnusableAnswer extends Error {
  constructor(
    readonly reason: AnswerFault,
    readonly serverMessage: string | null,
    cause?: unknown,
  ) {
    super(serverMessage ?? (reason === "unexpected" ? "Erreur API" : reason === "no-data" ? "Réponse sans données" : "Réponse illisible"), { cause });
  }
}

/** Asks the server at `baseUrl`; never fails. */
export async function checkCompatibility(baseUrl: string): Promise<CompatibilityResult> {
  return (await checkCompatibilityOutcome(baseUrl)).result;
}

/** checkCompatibility, telling the fallback apart. */
export async function checkCompatibilityOutcome(baseUrl: string): Promise<CompatibilityOutcome> {
  const answered = (result: CompatibilityResult) => ({ result, failed: false });
  const kept = keptCompatibility();
  if (kept) return answered(kept);

  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), COMPATIBILITY_TIMEOUT);
  let status: number | null = null;
  try {
    const response = await fetch(`${baseUrl}/api/app/compatibility?version=${APP_VERSION}`, {
      headers: { Accept: "application/json", "X-App-Version": APP_VERSION },
      signal: controller.signal,
    });
    status = response.status;
    let body: { result?: unknown; message?: unknown; data?: unknown } | null;
    try {
      body = await response.json();
    } catch (error) {
      // The time limit while the body comes is no answer; anything else is an unreadable one.
      if (controller.signal.aborted) throw error;
      throw new UnusableAnswer("unreadable", null, error);
    }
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
      if (data === undefined || data === null) throw new UnusableAnswer("no-data", null);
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

    throw new UnusableAnswer("unexpected", serverMessage(body?.message));
  } catch (error) {
    console.warn("Erreur vérification compatibilité:", error);
    const failure: CheckFailure =
      error instanceof UnusableAnswer && status !== null
        ? { answered: true, status, reason: error.reason, message: error.serverMessage }
        : { answered: false };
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
      failure,
    };
  } finally {
    clearTimeout(timer);
  }
}
