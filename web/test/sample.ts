// Sample report documents for the views' tests: the stand-in report server's
// own generator, so the tests see the documents the server publishes.

import { sampleReport } from "../../tools/report-server/lib/sample.mjs";
import type { ReportDocument } from "../src/lib/report";

export function sampleDocument(markets = 8, vendors = 12): ReportDocument {
  return sampleReport(2026, 11, { markets, vendors }) as ReportDocument;
}
