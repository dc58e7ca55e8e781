// The stand-in report server: the four endpoints the application reads, in
// the report server's answer envelope, over plain HTTP on the loopback
// interface, with switches that tests flip while it runs (POST /__control).

import { createServer } from "node:http";
import { MONTH_NAMES, generatedAt, reportVersion, sampleReport } from "./sample.mjs";

export const ENDPOINTS = {
  "/api/v2/markets/report/data": "data",
  "/api/v2/markets/report/version": "version",
  "/api/v2/markets/report/available": "available",
  "/api/app/compatibility": "compatibility",
};
const ENDPOINT_NAMES = Object.values(ENDPOINTS);

/** The switches and their defaults. */
export const DEFAULTS = Object.freeze({
  markets: 8,
  vendors: 12,
  names: "french",
  productQuantities: [1],
  revision: 0,
  today: null,
  minYear: 2024,
  minVersion: "4.0.0",
  latestVersion: "4.3.1",
  downloadUrl: null,
  refuseVersion: false,
  errorStatus: 0,
  errorResult: 0,
  errorMessage: "Erreur interne du serveur de rapports",
  errorEndpoints: ENDPOINT_NAMES,
  delayMs: 0,
  delayEndpoints: ENDPOINT_NAMES,
  missing: [],
  allowOrigins: ["quorvel://localhost"],
});

const isInt = (v) => Number.isInteger(v);
const isList = (v) => Array.isArray(v) && v.every((x) => typeof x === "string");
const CHECKS = {
  markets: (v) => isInt(v) && v >= 0 && v <= 10_000,
  vendors: (v) => isInt(v) && v >= 0 && v <= 10_000,
  names: (v) => v === "french" || v === "world",
  // Factors that keep the quantities of the usual sizes whole numbers below 2^53.
  productQuantities: (v) => Array.isArray(v) && v.length >= 1 && v.length <= 100 && v.every((x) => Number.isFinite(x) && Math.abs(x) <= 1e11),
  revision: isInt,
  today: (v) => v === null || (typeof v === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v)),
  minYear: isInt,
  minVersion: (v) => typeof v === "string",
  latestVersion: (v) => typeof v === "string",
  downloadUrl: (v) => v === null || typeof v === "string",
  refuseVersion: (v) => typeof v === "boolean" || v === "status" || v === "result",
  errorStatus: (v) => isInt(v) && (v === 0 || (v >= 100 && v <= 599)),
  errorResult: isInt,
  errorMessage: (v) => typeof v === "string",
  errorEndpoints: (v) => isList(v) && v.every((x) => ENDPOINT_NAMES.includes(x)),
  delayMs: (v) => isInt(v) && v >= 0 && v <= 600_000,
  delayEndpoints: (v) => isList(v) && v.every((x) => ENDPOINT_NAMES.includes(x)),
  missing: (v) => isList(v) && v.every((x) => /^\d{4}-\d{2}$/.test(x)),
  allowOrigins: isList,
};

/** Checks a set of switches; answers the list of faults (empty when fine). */
export function validate(settings) {
  const faults = [];
  for (const [key, value] of Object.entries(settings)) {
    if (!Object.hasOwn(CHECKS, key)) faults.push(`unknown setting ${key}`);
    else if (!CHECKS[key](value)) faults.push(`bad value for ${key}: ${JSON.stringify(value)}`);
  }
  return faults;
}

function compareVersions(a, b) {
  const pa = String(a).split(".").map((x) => parseInt(x, 10) || 0);
  const pb = String(b).split(".").map((x) => parseInt(x, 10) || 0);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d) return Math.sign(d);
  }
  return 0;
}

const monthKey = (year, month) => `${year}-${String(month).padStart(2, "0")}`;

/** Loopback pages (the development server) may call it too. */
function originAllowed(origin, allowOrigins) {
  if (allowOrigins.includes("*") || allowOrigins.includes(origin)) return true;
  try {
    const url = new URL(origin);
    return url.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname);
  } catch {
    return false;
  }
}

/**
 * Creates the server. `settings` overrides DEFAULTS; `log` receives one line
 * per request (or nothing when null).
 */
export function createReportServer(settings = {}, { log = null } = {}) {
  const faults = validate(settings);
  if (faults.length) throw new Error(faults.join("; "));
  const startup = { ...DEFAULTS, ...settings };
  let config = { ...startup };
  let requests = [];
  const cache = new Map(); // compact answer texts of recent documents

  function today() {
    if (config.today) {
      const [y, m, d] = config.today.split("-").map(Number);
      return new Date(Date.UTC(y, m - 1, d));
    }
    return new Date();
  }

  function exists(year, month) {
    return month >= 1 && month <= 12 && !config.missing.includes(monthKey(year, month));
  }

  function documentText(year, month) {
    const key = `${year}-${month}-${config.markets}x${config.vendors}-${config.revision}-${config.names}-${config.productQuantities}`;
    let text = cache.get(key);
    if (text === undefined) {
      const size = { markets: config.markets, vendors: config.vendors };
      const data = sampleReport(year, month, size, config.revision, config.names, config.productQuantities);
      text = JSON.stringify({ result: 0, data, message: "OK" });
      cache.set(key, text);
      if (cache.size > 8) cache.delete(cache.keys().next().value);
    }
    return text;
  }

  function send(res, status, body, headers = {}) {
    const text = typeof body === "string" ? body : JSON.stringify(body);
    res.writeHead(status, {
      "Content-Type": "application/json; charset=utf-8",
      "Content-Length": Buffer.byteLength(text),
      "Cache-Control": "no-store",
      ...headers,
    });
    res.end(text);
  }

  const envelope = (result, data, message) => ({ result, data, message });

  function periodOf(query, withMonth = true) {
    const year = query.get("year");
    const month = query.get("month");
    if (year === null || !/^-?\d+$/.test(year)) return null;
    if (!withMonth) return { year: Number(year) };
    if (month === null || !/^-?\d+$/.test(month)) return null;
    return { year: Number(year), month: Number(month) };
  }

  const handlers = {
    data(query, res) {
      const period = periodOf(query);
      if (!period) return send(res, 400, envelope(400, null, "Paramètres year et month requis"));
      const { year, month } = period;
      if (!exists(year, month)) {
        return send(res, 404, envelope(404, null, `Aucun rapport disponible pour ${month}/${year}`));
      }
      send(res, 200, documentText(year, month));
    },

    version(query, res) {
      const period = periodOf(query);
      if (!period) return send(res, 400, envelope(400, null, "Paramètres year et month requis"));
      const { year, month } = period;
      const found = exists(year, month);
      send(
        res,
        200,
        envelope(0, {
          year,
          month,
          exists: found,
          version: found ? reportVersion(year, month, config.revision, config.names, config.productQuantities) : null,
          generated_at: found ? generatedAt(year, month, config.revision, config.names, config.productQuantities) : null,
        }, "OK"),
      );
    },

    available(query, res) {
      const period = periodOf(query, false);
      if (!period) return send(res, 400, envelope(400, null, "Paramètre year requis"));
      const { year } = period;
      const now = today();
      const currentYear = now.getUTCFullYear();
      const currentMonth = now.getUTCMonth() + 1;
      const lastMonth = year < currentYear ? 12 : year === currentYear ? currentMonth - 1 : 0;
      const available = [];
      for (let month = lastMonth; month >= 1; month--) {
        if (!exists(year, month)) continue;
        available.push({
          year,
          month,
          month_name: MONTH_NAMES[month - 1],
          version: reportVersion(year, month, config.revision, config.names, config.productQuantities),
          markets_count: config.markets,
          calculated_at: generatedAt(year, month, config.revision, config.names, config.productQuantities),
        });
      }
      const years = [];
      for (let y = currentYear; y >= config.minYear; y--) years.push(y);
      const recommended = currentMonth === 1 ? { year: currentYear - 1, month: 12 } : { year: currentYear, month: currentMonth - 1 };
      send(
        res,
        200,
        envelope(0, {
          available,
          years,
          recommended: { ...recommended, month_name: MONTH_NAMES[recommended.month - 1] },
          min_year: config.minYear,
          max_year: currentYear,
        }, "OK"),
      );
    },

    compatibility(query, res, req) {
      const version = query.get("version") ?? req.headers["x-app-version"] ?? "";
      const tooOld = compareVersions(version, config.minVersion) < 0;
      if (config.refuseVersion || tooOld) {
        const message = tooOld
          ? `La version ${version || "inconnue"} n'est plus prise en charge. Version minimum : ${config.minVersion}.`
          : `La version ${version} n'est plus prise en charge par le serveur.`;
        const data = {
          compatible: false,
          min_version: config.minVersion,
          current_version: version,
          latest_version: config.latestVersion,
          update_available: true,
          download_url: config.downloadUrl,
          message,
        };
        // Refused by HTTP status and `result` (true), or by one of them only.
        const status = config.refuseVersion === "result" ? 200 : 426;
        const result = config.refuseVersion === "status" ? 0 : 426;
        return send(res, status, envelope(result, data, "Mise à jour requise"));
      }
      send(
        res,
        200,
        envelope(0, {
          compatible: true,
          min_version: config.minVersion,
          current_version: version,
          latest_version: config.latestVersion,
          update_available: compareVersions(config.latestVersion, version) > 0,
          download_url: config.downloadUrl,
          message: null,
        }, "OK"),
      );
    },
  };

  async function readJson(req) {
    const chunks = [];
    let size = 0;
    for await (const chunk of req) {
      size += chunk.length;
      if (size > 1_000_000) throw new Error("body too large");
      chunks.push(chunk);
    }
    const text = Buffer.concat(chunks).toString("utf8");
    return text.trim() === "" ? {} : JSON.parse(text);
  }

  async function control(req, res, path) {
    if (path === "/__control" && req.method === "GET") return send(res, 200, config);
    if (path === "/__control/reset" && req.method === "POST") {
      config = { ...startup };
      cache.clear();
      requests = [];
      return send(res, 200, config);
    }
    if (path === "/__control" && req.method === "POST") {
      let changes;
      try {
        changes = await readJson(req);
      } catch (error) {
        return send(res, 400, { error: `invalid JSON: ${error.message}` });
      }
      if (typeof changes !== "object" || changes === null || Array.isArray(changes)) {
        return send(res, 400, { error: "expected a JSON object" });
      }
      const faults = validate(changes);
      if (faults.length) return send(res, 400, { error: faults.join("; ") });
      config = { ...config, ...changes };
      return send(res, 200, config);
    }
    if (path === "/__requests" && req.method === "GET") return send(res, 200, requests);
    if (path === "/__requests" && req.method === "DELETE") {
      requests = [];
      return send(res, 200, requests);
    }
    send(res, 404, { error: "unknown control request" });
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? "/", "http://stand-in");
    const path = url.pathname;
    const origin = req.headers.origin;
    const cors = {};
    if (origin && originAllowed(origin, config.allowOrigins)) {
      cors["Access-Control-Allow-Origin"] = origin;
      cors["Vary"] = "Origin";
    }
    for (const [name, value] of Object.entries(cors)) res.setHeader(name, value);

    try {
      if (path.startsWith("/__")) return await control(req, res, path);

      const endpoint = ENDPOINTS[path];
      if (req.method === "OPTIONS") {
        res.writeHead(204, {
          "Access-Control-Allow-Methods": "GET, OPTIONS",
          "Access-Control-Allow-Headers":
            req.headers["access-control-request-headers"] ?? "Accept, Content-Type, X-App-Version",
          "Access-Control-Max-Age": "600",
        });
        return res.end();
      }
      requests.push({
        time: new Date().toISOString(),
        method: req.method,
        endpoint: endpoint ?? null,
        url: req.url,
        appVersion: req.headers["x-app-version"] ?? null,
        origin: origin ?? null,
      });
      if (requests.length > 1000) requests.shift();
      log?.(`${req.method} ${req.url}`);

      if (!endpoint) return send(res, 404, envelope(404, null, `Ressource inconnue: ${path}`));
      if (req.method !== "GET") return send(res, 405, envelope(405, null, "Méthode non autorisée"), { Allow: "GET, OPTIONS" });

      if (config.delayMs > 0 && config.delayEndpoints.includes(endpoint)) {
        await new Promise((resolve) => setTimeout(resolve, config.delayMs));
      }
      if (config.errorEndpoints.includes(endpoint)) {
        if (config.errorStatus) return send(res, config.errorStatus, envelope(config.errorStatus, null, config.errorMessage));
        if (config.errorResult) return send(res, 200, envelope(config.errorResult, null, config.errorMessage));
      }
      handlers[endpoint](url.searchParams, res, req);
    } catch (error) {
      if (!res.headersSent) send(res, 500, envelope(500, null, `Erreur interne: ${error.message}`));
      else res.destroy();
    }
  });

  return {
    server,
    /** Starts listening; resolves with the base URL. */
    listen(port = 8787, host = "127.0.0.1") {
      return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, host, () => {
          server.off("error", reject);
          const address = server.address();
          resolve(`http://${host.includes(":") ? `[${host}]` : host}:${address.port}`);
        });
      });
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
    get config() {
      return config;
    },
  };
}
