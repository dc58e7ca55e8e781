import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  checkCompatibility,
  COMPATIBILITY_CACHE_KEY,
  getCachedCompatibility,
  needsCompatibilityCheck,
  type CompatibilityResult,
} from "./compatibility";

const BASE = "http://127.0.0.1:8787";
const NOW = Date.UTC(2026, 4, 10, 12, 0, 0);
const DAY = 86_400_000;

const FALLBACK = {
  compatible: true,
  minVersion: "0.0.0",
  currentVersion: "4.3.1",
  latestVersion: "4.3.1",
  updateAvailable: false,
  downloadUrl: null,
  message: null,
};

const cached: CompatibilityResult = {
  compatible: true,
  minVersion: "4.0.0",
  currentVersion: "4.3.1",
  latestVersion: "4.3.1",
  updateAvailable: false,
  downloadUrl: null,
  message: null,
  checkedAt: "2026-05-10T00:00:00.000Z",
};

function keep(result: unknown, timestamp: number) {
  window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, JSON.stringify({ result, timestamp }));
}

function respond(body: unknown, status = 200): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ["Date", "setTimeout", "clearTimeout"] });
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the cached answer", () => {
  it("serves a valid item without a request, whatever the address", async () => {
    keep(cached, NOW - 2 * 3_600_000);
    await expect(checkCompatibility("http://other.example")).resolves.toEqual(cached);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(console.log).toHaveBeenCalledWith("✅ Cache valide (22h restantes)");
  });

  it.each<[string, () => void, boolean]>([
    ["no item", () => {}, true],
    ["an item 24 h and 1 ms old", () => keep(cached, NOW - DAY - 1), true],
    ["an item exactly 24 h old", () => keep(cached, NOW - DAY), false],
    ["an item stamped in the future", () => keep(cached, NOW + 5 * DAY), false],
    ["an item that is not JSON", () => window.localStorage.setItem(COMPATIBILITY_CACHE_KEY, "{"), true],
    ["an item without a time stamp", () => keep(cached, "yesterday" as never), true],
  ])("with %s a check is needed: %s", (_case, prepare, needed) => {
    prepare();
    expect(needsCompatibilityCheck()).toBe(needed);
  });

  it("says when it expired", () => {
    keep(cached, NOW - DAY - 1);
    needsCompatibilityCheck();
    expect(console.log).toHaveBeenCalledWith("⏰ Cache expiré, nouvelle vérification");
  });
});

describe("checkCompatibility", () => {
  it("sends the version in the query and the header", async () => {
    fetchMock.mockResolvedValueOnce(respond({ result: 0, data: { compatible: true } }));
    await checkCompatibility(BASE);
    expect(fetchMock).toHaveBeenCalledWith(`${BASE}/api/app/compatibility?version=4.3.1`, {
      headers: { Accept: "application/json", "X-App-Version": "4.3.1" },
      signal: expect.any(AbortSignal),
    });
  });

  it("keeps a compatible answer, server fields as given, left-out ones absent", async () => {
    fetchMock.mockResolvedValueOnce(
      respond(
        { result: 200, data: { compatible: true, min_version: "4.0.0", latest_version: "4.4.0", update_available: true } },
        500,
      ),
    );
    const result = await checkCompatibility(BASE);
    expect(result).toMatchObject({ compatible: true, currentVersion: "4.3.1", latestVersion: "4.4.0", updateAvailable: true });
    expect(window.localStorage.getItem(COMPATIBILITY_CACHE_KEY)).toBe(
      '{"result":{"compatible":true,"minVersion":"4.0.0","currentVersion":"4.3.1","latestVersion":"4.4.0",' +
        `"updateAvailable":true,"checkedAt":"2026-05-10T12:00:00.000Z"},"timestamp":${NOW}}`,
    );
    expect(getCachedCompatibility()).toEqual(result);
  });

  it.each<[string, Response, Partial<CompatibilityResult>]>([
    [
      "status 426 without data",
      respond({ result: 426, message: "trop vieux" }, 426),
      { minVersion: "4.0.0", latestVersion: "4.3.1", downloadUrl: null, message: "Version incompatible" },
    ],
    [
      "result 426 with data",
      respond({
        result: 426,
        data: { min_version: "4.5.0", latest_version: "5.0.0", download_url: "https://dl.example/q.msi", message: "Mettez à jour" },
      }),
      { minVersion: "4.5.0", latestVersion: "5.0.0", downloadUrl: "https://dl.example/q.msi", message: "Mettez à jour" },
    ],
    [
      "result 0 whose data lacks compatible",
      respond({ result: 0, data: { min_version: "4.0.0", message: "Non supportée" } }),
      { minVersion: "4.0.0", message: "Non supportée", currentVersion: "4.3.1" },
    ],
  ])("refuses on %s and caches nothing", async (_case, answer, fields) => {
    keep(cached, NOW - DAY - 1);
    fetchMock.mockResolvedValueOnce(answer);
    const result = await checkCompatibility(BASE);
    expect(result.compatible).toBeFalsy();
    expect(result).toMatchObject(fields);
    expect(JSON.parse(window.localStorage.getItem(COMPATIBILITY_CACHE_KEY)!).timestamp).toBe(NOW - DAY - 1);
  });

  it.each<[string, () => Promise<Response>]>([
    ["status 426 with a body that is not JSON", async () => respond("Upgrade Required", 426)],
    ["result 0 without data", async () => respond({ result: 0, message: "OK" })],
    ["another result", async () => respond({ result: 503, message: "maintenance", data: { compatible: false } })],
    ["no connection", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("lets the application through on %s", async (_case, answer) => {
    fetchMock.mockImplementationOnce(answer);
    const result = await checkCompatibility(BASE);
    expect(result).toMatchObject(FALLBACK);
    expect(console.warn).toHaveBeenCalledWith("Erreur vérification compatibilité:", expect.anything());
    expect(window.localStorage.getItem(COMPATIBILITY_CACHE_KEY)).toBeNull();
  });

  it("gives up after 10 seconds", async () => {
    fetchMock.mockImplementationOnce(
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => {
          init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        }),
    );
    const pending = checkCompatibility(BASE);
    let settled = false;
    void pending.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await expect(pending).resolves.toMatchObject(FALLBACK);
  });
});
