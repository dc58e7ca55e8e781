#!/usr/bin/env node
// Starts the stand-in report server. See README.md for the flags and the
// control endpoint.

import { parseArgs } from "node:util";
import { createReportServer, DEFAULTS } from "./lib/server.mjs";

const USAGE = `usage: node tools/report-server/server.mjs [options]

  --port N               port to listen on (default 8787; 0 picks a free one)
  --host H               address to listen on (default 127.0.0.1)
  --markets N            markets per report (default ${DEFAULTS.markets})
  --vendors N            vendors per market (default ${DEFAULTS.vendors})
  --names K              french (default) or world: names in many scripts
  --product-quantities F factors of the products' quantities sold, in turn,
                         as F,F (default 1; 2e8 brings them near a trillion,
                         a negative factor gives returns)
  --revision N           republish every report (changes its version)
  --today YYYY-MM-DD     the date the server takes as today
  --min-version V        oldest accepted application version (default ${DEFAULTS.minVersion})
  --latest-version V     newest application version (default ${DEFAULTS.latestVersion})
  --download-url URL     where the newest version is downloaded
  --refuse-version[=M]   refuse every version: M = both (426 status and result),
                         status (HTTP 426 only) or result (result 426 only)
  --error-status N       answer every request with HTTP status N
  --error-result N       answer every request with HTTP 200 and result N
  --error-message TEXT   the message of those answers
  --error-endpoints L    endpoints the error switches apply to (default all:
                         data,version,available,compatibility)
  --delay MS             wait MS milliseconds before answering
  --delay-endpoints L    endpoints the delay applies to (default all)
  --missing L            months that do not exist, as YYYY-MM,YYYY-MM
  --allow-origin O       a further page origin allowed by CORS (repeatable;
                         quorvel://localhost and loopback http pages always are)
  --quiet                no line per request
  --help                 this text
`;

function fail(message) {
  process.stderr.write(`report-server: ${message}\n${USAGE}`);
  process.exit(2);
}

let parsed;
try {
  parsed = parseArgs({
    strict: true,
    options: {
      port: { type: "string" },
      host: { type: "string" },
      markets: { type: "string" },
      vendors: { type: "string" },
      names: { type: "string" },
      "product-quantities": { type: "string" },
      revision: { type: "string" },
      today: { type: "string" },
      "min-version": { type: "string" },
      "latest-version": { type: "string" },
      "download-url": { type: "string" },
      "refuse-version": { type: "boolean" },
      "refuse-mode": { type: "string" },
      "error-status": { type: "string" },
      "error-result": { type: "string" },
      "error-message": { type: "string" },
      "error-endpoints": { type: "string" },
      delay: { type: "string" },
      "delay-endpoints": { type: "string" },
      missing: { type: "string" },
      "allow-origin": { type: "string", multiple: true },
      quiet: { type: "boolean" },
      help: { type: "boolean" },
    },
    args: process.argv.slice(2).flatMap((arg) => {
      // --refuse-version=status is the mode form of the flag.
      const match = /^--refuse-version=(.+)$/.exec(arg);
      return match ? ["--refuse-version", `--refuse-mode=${match[1]}`] : [arg];
    }),
  });
} catch (error) {
  fail(error.message);
}
const flags = parsed.values;
if (flags.help) {
  process.stdout.write(USAGE);
  process.exit(0);
}

const integer = (name) => {
  const text = flags[name];
  if (text === undefined) return undefined;
  if (!/^-?\d+$/.test(text)) fail(`--${name} needs an integer`);
  return Number(text);
};
const numbers = (name) => {
  const texts = list(name);
  if (texts === undefined) return undefined;
  const values = texts.map(Number);
  if (texts.length === 0 || values.some((v, i) => !/^[-+0-9.e]+$/i.test(texts[i]) || !Number.isFinite(v))) fail(`--${name} needs numbers, as F,F`);
  return values;
};
const list = (name) => (flags[name] === undefined ? undefined : flags[name].split(",").map((s) => s.trim()).filter(Boolean));

const settings = {
  markets: integer("markets"),
  vendors: integer("vendors"),
  names: flags.names,
  productQuantities: numbers("product-quantities"),
  revision: integer("revision"),
  today: flags.today,
  minVersion: flags["min-version"],
  latestVersion: flags["latest-version"],
  downloadUrl: flags["download-url"],
  errorStatus: integer("error-status"),
  errorResult: integer("error-result"),
  errorMessage: flags["error-message"],
  errorEndpoints: list("error-endpoints"),
  delayMs: integer("delay"),
  delayEndpoints: list("delay-endpoints"),
  missing: list("missing"),
  allowOrigins: flags["allow-origin"] ? [...DEFAULTS.allowOrigins, ...flags["allow-origin"]] : undefined,
};
if (flags["refuse-version"]) {
  const mode = flags["refuse-mode"] ?? "both";
  if (!["both", "status", "result"].includes(mode)) fail("--refuse-version takes both, status or result");
  settings.refuseVersion = mode === "both" ? true : mode;
}
for (const key of Object.keys(settings)) if (settings[key] === undefined) delete settings[key];

const port = integer("port") ?? 8787;
const host = flags.host ?? "127.0.0.1";

let reportServer;
try {
  reportServer = createReportServer(settings, {
    log: flags.quiet ? null : (line) => process.stdout.write(`${new Date().toISOString()} ${line}\n`),
  });
} catch (error) {
  fail(error.message);
}

reportServer.listen(port, host).then(
  (base) => process.stdout.write(`report-server listening on ${base}\n`),
  (error) => {
    process.stderr.write(`report-server: cannot listen on ${host}:${port}: ${error.message}\n`);
    process.exit(1);
  },
);

for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => reportServer.close().then(() => process.exit(0)));
}
