import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { createReportServer } from "../lib/server.mjs";
import { generatedAt, reportVersion, sampleReport } from "../lib/sample.mjs";
import { createHash } from "node:crypto";

const rs = createReportServer({ today: "2026-05-10" });
let base;

before(async () => {
  base = await rs.listen(0);
});
after(() => rs.close());
beforeEach(() => fetch(`${base}/__control/reset`, { method: "POST" }));

const get = async (path, init) => {
  const response = await fetch(`${base}${path}`, init);
  return { status: response.status, headers: response.headers, body: await response.json() };
};
const control = (changes) =>
  fetch(`${base}/__control`, { method: "POST", body: JSON.stringify(changes) }).then(async (r) => ({
    status: r.status,
    body: await r.json(),
  }));

describe("sample documents", () => {
  it("are the same for the same period and size, and differ between periods", () => {
    assert.equal(JSON.stringify(sampleReport(2026, 3)), JSON.stringify(sampleReport(2026, 3)));
    assert.notEqual(JSON.stringify(sampleReport(2026, 3)), JSON.stringify(sampleReport(2026, 4)));
  });

  it("carry every field the page reads, in all the forms it accepts", () => {
    const doc = sampleReport(2025, 12, { markets: 20, vendors: 30 });
    const vendors = doc.markets.flatMap((m) => m.vendors);
    assert.deepEqual(doc.metadata.year, 2025);
    assert.equal(doc.markets.length, 20);
    assert.equal(vendors.length, 600);
    assert.equal(doc.global_summary.managed_vendors_count, 600);
    for (const status of ["complete", "incomplete", "no_note"]) {
      assert.ok(vendors.some((v) => v.status === status), status);
    }
    assert.ok(vendors.some((v) => !("status" in v)), "a vendor without status");
    assert.ok(vendors.some((v) => Array.isArray(v.received_periods)), "list form");
    assert.ok(vendors.some((v) => typeof v.received_periods === "string" && v.received_periods.startsWith("[")), "JSON text");
    assert.ok(vendors.some((v) => /^(1-10|11-20|21-fin)(, |$)/.test(v.received_periods)), "comma text");
    assert.ok(vendors.some((v) => v.contact === ""), "a vendor without contact");
    assert.ok(vendors.some((v) => /[éèëïôûç]/i.test(v.name)), "accented names");
    const counted = doc.global_summary;
    assert.equal(
      counted.complete_vendors_count + counted.incomplete_vendors_count + counted.no_note_vendors_count,
      vendors.filter((v) => "status" in v).length,
    );

    const leader = doc.market_leaders[0];
    assert.equal(doc.market_leaders.length, doc.global_summary.total_market_leaders);
    assert.ok(leader.markets.length > 0 && leader.markets[0].statistics.periods["21-fin"]);
    assert.ok(doc.market_leaders.some((l) => l.email === ""), "a leader without e-mail");
    assert.ok(doc.market_leaders.some((l) => l.email.endsWith("@gmail.com")));
    assert.ok(doc.products.length > 11);
    for (const key of ["visibility_rate", "availability_rate", "conformity_rate", "avg_quantity_per_vendor"]) {
      assert.equal(typeof doc.products[0].global_stats[key], "number", key);
    }
    assert.equal(doc.rankings.top_products.length, 10);
    assert.equal(doc.rankings.top_vendors_combined.length, 20);
    const scores = doc.rankings.top_vendors_combined.map((v) => v.combined_score);
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
    assert.equal(doc.rankings.top_vendors_combined[0].vendor_id, vendors.find((v) => v.rankings.combined === 1).vendor_id);
    const bands = doc.analytics.score_distribution;
    assert.equal(bands.excellent + bands.good + bands.average + bands.poor, 600);
    assert.equal(typeof doc.analytics.month_over_month.quantity_growth_percent, "number");
    assert.equal(reportVersion(2025, 12), createHash("md5").update(doc.meta.generated_at).digest("hex"));
  });

  it("with the world names carry the same figures under names in many scripts, as another version", () => {
    const size = { markets: 20, vendors: 30 };
    const french = sampleReport(2025, 12, size);
    const world = sampleReport(2025, 12, size, 0, "world");
    // Every name aside, the documents are the same.
    const figures = (doc) =>
      JSON.stringify(doc, (key, value) => (["name", "market_name", "product_name", "email", "generated_at"].includes(key) ? undefined : value));
    assert.equal(figures(world), figures(french));
    const names = [
      ...world.markets.map((m) => m.market_name),
      ...world.markets.flatMap((m) => m.vendors.map((v) => v.name)),
      ...world.products.map((p) => p.product_name),
    ].join(" ");
    for (const [what, pattern] of [
      ["Chinese", /\p{Script=Han}/u],
      ["kana", /\p{Script=Hiragana}/u],
      ["Hangul", /\p{Script=Hangul}/u],
      ["full-width forms", /[\uff01-\uff5e]/u],
      ["a family joined by ZWJ", /\p{Extended_Pictographic}\u200d\p{Extended_Pictographic}/u],
      ["a flag", /\p{Regional_Indicator}{2}/u],
      ["combining marks", /\p{M}/u],
      ["Arabic", /\p{Script=Arabic}/u],
      ["Hebrew", /\p{Script=Hebrew}/u],
    ]) {
      assert.match(names, pattern, what);
    }
    assert.ok(world.products.some((p) => [...p.product_name].length === 13 && /^\p{Script=Han}+$/u.test(p.product_name)));
    assert.ok(world.market_leaders.every((l) => l.email === "" || /^[a-z0-9.]+@/.test(l.email)), "e-mail addresses stay ASCII");
    assert.notEqual(reportVersion(2025, 12, 0, "world"), reportVersion(2025, 12));
    assert.equal(reportVersion(2025, 12, 0, "world"), createHash("md5").update(world.meta.generated_at).digest("hex"));
  });

  it("scale the products' quantities by factors in turn, as another version, the rest unchanged", () => {
    const plain = sampleReport(2025, 12);
    const scaled = sampleReport(2025, 12, undefined, 0, "french", [2e8, -6e7]);
    const quantities = (doc) => doc.products.map((p) => p.global_stats.total_quantity_sold);
    assert.deepEqual(quantities(scaled), quantities(plain).map((q, i) => q * (i % 2 ? -6e7 : 2e8)));
    assert.ok(Math.max(...quantities(scaled)) > 5e11 && Math.min(...quantities(scaled)) < 0);
    // The ranking of products follows their scaled quantities, highest first.
    const ranked = scaled.rankings.top_products.map((p) => p.total_quantity_sold);
    assert.deepEqual(ranked, [...quantities(scaled)].sort((a, b) => b - a).slice(0, 10));
    assert.deepEqual(scaled.markets, plain.markets);
    assert.deepEqual(sampleReport(2025, 12, undefined, 0, "french", [1]), plain);
    assert.notEqual(reportVersion(2025, 12, 0, "french", [2e8, -6e7]), reportVersion(2025, 12));
  });
});

describe("endpoints", () => {
  it("serve a period's document in the envelope", async () => {
    const { status, body } = await get("/api/v2/markets/report/data?year=2026&month=3");
    assert.equal(status, 200);
    assert.equal(body.result, 0);
    assert.deepEqual(body.data, sampleReport(2026, 3));
  });

  it("size the document by the markets and vendors switches", async () => {
    await control({ markets: 3, vendors: 5 });
    const { body } = await get("/api/v2/markets/report/data?year=2026&month=3");
    assert.equal(body.data.markets.length, 3);
    assert.equal(body.data.global_summary.managed_vendors_count, 15);
  });

  it("serve the world names, as another version, when told", async () => {
    await control({ names: "world" });
    const { body } = await get("/api/v2/markets/report/data?year=2026&month=3");
    assert.deepEqual(body.data, sampleReport(2026, 3, undefined, 0, "world"));
    const version = await get("/api/v2/markets/report/version?year=2026&month=3");
    assert.equal(version.body.data.version, reportVersion(2026, 3, 0, "world"));
    const available = await get("/api/v2/markets/report/available?year=2026");
    assert.equal(available.body.data.available[0].version, reportVersion(2026, 4, 0, "world"));
    assert.equal((await control({ names: "klingon" })).status, 400);
  });

  it("scale the products' quantities when told, and refuse factors past the bound", async () => {
    assert.equal((await control({ productQuantities: [2e8] })).status, 200);
    const { body } = await get("/api/v2/markets/report/data?year=2026&month=3");
    assert.deepEqual(body.data, sampleReport(2026, 3, undefined, 0, "french", [2e8]));
    for (const bad of [[], [1e12], ["2"], 5]) assert.equal((await control({ productQuantities: bad })).status, 400, JSON.stringify(bad));
  });

  it("say whether a month exists, and with which version", async () => {
    await control({ missing: ["2026-02"] });
    const kept = await get("/api/v2/markets/report/version?year=2026&month=3");
    assert.deepEqual(kept.body.data, {
      year: 2026,
      month: 3,
      exists: true,
      version: reportVersion(2026, 3),
      generated_at: generatedAt(2026, 3),
    });
    const missing = await get("/api/v2/markets/report/version?year=2026&month=2");
    assert.equal(missing.body.data.exists, false);
    assert.equal(missing.body.data.version, null);
    const data = await get("/api/v2/markets/report/data?year=2026&month=2");
    assert.equal(data.status, 404);
    assert.equal(data.body.result, 404);
  });

  it("list the available months of a year, newest first, up to last month", async () => {
    await control({ missing: ["2026-02"] });
    const { body } = await get("/api/v2/markets/report/available?year=2026");
    assert.deepEqual(body.data.available.map((a) => a.month), [4, 3, 1]);
    assert.deepEqual(body.data.years, [2026, 2025, 2024]);
    assert.deepEqual(body.data.recommended, { year: 2026, month: 4, month_name: "avril" });
    assert.equal(body.data.available[0].markets_count, 8);
    assert.equal(body.data.available[0].version, reportVersion(2026, 4));
    assert.equal((await get("/api/v2/markets/report/available?year=2025")).body.data.available.length, 12);
  });

  it("reject a request without its period", async () => {
    const { status, body } = await get("/api/v2/markets/report/data?year=2026");
    assert.equal(status, 400);
    assert.equal(body.result, 400);
  });

  it("accept a recent version and announce a newer one", async () => {
    assert.equal((await get("/api/app/compatibility?version=4.3.1")).body.data.update_available, false);
    await control({ latestVersion: "4.4.0" });
    const { body } = await get("/api/app/compatibility?version=4.3.1");
    assert.equal(body.data.compatible, true);
    assert.equal(body.data.update_available, true);
    assert.equal(body.data.latest_version, "4.4.0");
  });

  it("refuse an old version, or every version when told, by status and result", async () => {
    const old = await get("/api/app/compatibility?version=3.9.9");
    assert.equal(old.status, 426);
    assert.equal(old.body.result, 426);
    await control({ refuseVersion: "result" });
    const byResult = await get("/api/app/compatibility?version=4.3.1");
    assert.equal(byResult.status, 200);
    assert.equal(byResult.body.result, 426);
    await control({ refuseVersion: "status" });
    const byStatus = await get("/api/app/compatibility", { headers: { "X-App-Version": "4.3.1" } });
    assert.equal(byStatus.status, 426);
    assert.equal(byStatus.body.result, 0);
    assert.equal(byStatus.body.data.compatible, false);
  });
});

describe("switches", () => {
  it("answer errors by HTTP status or by result, on the chosen endpoints", async () => {
    await control({ errorStatus: 503, errorEndpoints: ["data"] });
    const failed = await get("/api/v2/markets/report/data?year=2026&month=3");
    assert.equal(failed.status, 503);
    assert.equal(failed.body.result, 503);
    assert.equal((await get("/api/v2/markets/report/version?year=2026&month=3")).status, 200);

    await control({ errorStatus: 0, errorResult: 7, errorMessage: "Maintenance", errorEndpoints: ["data", "version"] });
    const refused = await get("/api/v2/markets/report/version?year=2026&month=3");
    assert.equal(refused.status, 200);
    assert.deepEqual(refused.body, { result: 7, data: null, message: "Maintenance" });
  });

  it("delay answers", async () => {
    await control({ delayMs: 150, delayEndpoints: ["compatibility"] });
    const start = Date.now();
    await get("/api/app/compatibility?version=4.3.1");
    assert.ok(Date.now() - start >= 140);
  });

  it("refuse unknown settings and bad values", async () => {
    assert.equal((await control({ nope: 1 })).status, 400);
    assert.equal((await control({ errorEndpoints: ["elsewhere"] })).status, 400);
    assert.equal((await control({ markets: -1 })).status, 400);
    assert.equal((await control({ markets: 2 })).body.markets, 2);
  });

  it("keep a log of the API requests", async () => {
    await get("/api/app/compatibility?version=4.3.1", { headers: { "X-App-Version": "4.3.1" } });
    const log = await (await fetch(`${base}/__requests`)).json();
    assert.equal(log.length, 1);
    assert.equal(log[0].endpoint, "compatibility");
    assert.equal(log[0].appVersion, "4.3.1");
  });
});

describe("CORS", () => {
  it("answers the preflight of the page's origin", async () => {
    const response = await fetch(`${base}/api/app/compatibility?version=4.3.1`, {
      method: "OPTIONS",
      headers: {
        Origin: "quorvel://localhost",
        "Access-Control-Request-Method": "GET",
        "Access-Control-Request-Headers": "x-app-version",
      },
    });
    assert.equal(response.status, 204);
    assert.equal(response.headers.get("access-control-allow-origin"), "quorvel://localhost");
    assert.match(response.headers.get("access-control-allow-methods"), /GET/);
    assert.match(response.headers.get("access-control-allow-headers"), /x-app-version/i);
  });

  it("allows the page's origin and loopback pages, not others", async () => {
    const origin = async (value) =>
      (await fetch(`${base}/api/app/compatibility?version=4.3.1`, { headers: { Origin: value } })).headers.get(
        "access-control-allow-origin",
      );
    assert.equal(await origin("quorvel://localhost"), "quorvel://localhost");
    assert.equal(await origin("http://localhost:5173"), "http://localhost:5173");
    assert.equal(await origin("https://elsewhere.example"), null);
  });
});
