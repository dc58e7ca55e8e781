import { describe, expect, it } from "vitest";
import { sampleDocument } from "../../test/sample";
import type { Market, ReportDocument, Vendor, VendorFilter } from "../lib/report";
import {
  filterRows,
  listedRows,
  orderedRows,
  pageOf,
  sortRows,
  statusCounts,
  vendorRows,
  type VendorRow,
  type VendorSort,
} from "./vendors";

const market = (market_name: string, vendors: Vendor[], market_id: number = 1): Market => ({ market_id, market_name, vendors });

describe("vendor rows", () => {
  const south = market("Marché Sud", [
    { vendor_id: 1, name: "Awa", received_periods: "1-10,21-fin", market_name: "ignored" } as Vendor,
    { vendor_id: 2, name: "Yao", received_periods: '["11-20"]' },
  ]);
  const report: ReportDocument = { markets: [south, market("Gare", [{ vendor_id: 3 }], 2), { market_name: "Vide" }, null as never] };

  it("lists every market's vendors in order, with the market's name and the received periods read", () => {
    const rows = vendorRows(report, null);
    expect(rows.map((row) => [row.vendor_id, row.market_name, row.received_periods])).toEqual([
      [1, "Marché Sud", ["1-10", "21-fin"]],
      [2, "Marché Sud", ["11-20"]],
      [3, "Gare", []],
    ]);
    expect(report.markets![0].vendors![0].received_periods).toBe("1-10,21-fin");
  });

  it("lists the selected market's own record, even when the report no longer holds it", () => {
    const kept = market("Ancien", [{ vendor_id: 9 }], 7);
    expect(vendorRows(report, kept).map((row) => [row.vendor_id, row.market_name])).toEqual([[9, "Ancien"]]);
  });

  it("has no rows without a market list", () => {
    expect(vendorRows({}, south)).toEqual([]);
    expect(vendorRows(null, null)).toEqual([]);
  });

  it("keeps the rows and orders of a report only while the report and the market stay the same", () => {
    const all = listedRows(report, null);
    expect(all).toEqual(vendorRows(report, null));
    expect(listedRows(report, null)).toBe(all);
    const own = listedRows(report, south);
    expect(own.map((row) => row.vendor_id)).toEqual([1, 2]);
    expect(listedRows(report, market("Marché Sud", [{ vendor_id: 8 }])).map((row) => row.vendor_id)).toEqual([8]);
    expect(listedRows(report, null)).not.toBe(all); // listed again after another market
    const copy: ReportDocument = { markets: [market("Autre", [{ vendor_id: 5 }])] };
    expect(listedRows(copy, null).map((row) => row.vendor_id)).toEqual([5]);
    expect(listedRows({}, south)).toEqual([]);
    expect(listedRows(12 as never, null)).toEqual([]);

    const byName = orderedRows(all, "name");
    expect(byName).toEqual(sortRows(all, "name"));
    expect(orderedRows(all, "name")).toBe(byName);
    expect(orderedRows(all, "score")).toEqual(sortRows(all, "score"));
    expect(orderedRows(own, "name").map((row) => row.vendor_id)).toEqual([1, 2]);
  });
});

// Vendors of every kind the filters and the search have to tell apart.
const rows: VendorRow[] = vendorRows(
  {
    markets: [
      market("M", [
        { vendor_id: 1, name: "Awa Koné", matricule: "AB-12", contact: "07 12 34 56", status: "complete" },
        { vendor_id: 2, name: "Jean Yao", matricule: "CD-34", contact: "AB 01", status: "no_note" },
        { vendor_id: 3, name: "Abdou", contact: "05 00", status: "pending" },
        { vendor_id: 4, name: "Chloé", status: "incomplete" },
        { vendor_id: 5, matricule: "X-1" },
        { vendor_id: 6, name: "Zoé", status: "no_note", contact: "01 07" },
      ]),
    ],
  },
  null,
);
const ids = (list: VendorRow[]) => list.map((row) => row.vendor_id);

describe("status counts", () => {
  it("counts every row in all and only the exact statuses in the others", () => {
    expect(statusCounts(rows)).toEqual({ all: 6, complete: 1, incomplete: 1, no_note: 2 });
  });
});

describe("filter and search", () => {
  it.each<[string, VendorFilter, string, number[]]>([
    ["all statuses, no search", "all", "", [1, 2, 3, 4, 5, 6]],
    ["an exact status: missing and unknown ones never match", "no_note", "", [2, 6]],
    ["a contact holds the digits", "all", "07", [1, 6]],
    ["a matricule is lower-cased, a contact is not", "all", "ab", [1, 3]],
    ["the search text is lower-cased before the test", "all", "AB", [1, 3]],
    ["the name is lower-cased", "all", "koné", [1]],
    ["the search text is not trimmed", "all", " yao", [2]],
    ["filter and search together", "complete", "07", [1]],
    ["a status outside the three only under all", "all", "abdou", [3]],
  ])("%s", (_, filter, search, expected) => {
    expect(ids(filterRows(rows, filter, search))).toEqual(expected);
  });
});

describe("sort", () => {
  const scored: VendorRow[] = vendorRows(
    {
      markets: [
        market("M", [
          { vendor_id: 1, name: "émile", scores: { combined_score: 50, total_quantity_sold: 5 } },
          { vendor_id: 2, name: "Zoé", scores: { combined_score: "80", total_quantity_sold: 5 } },
          { vendor_id: 3, name: "Ernest", scores: { combined_score: 50, total_quantity_sold: 9 } },
          { vendor_id: 4, scores: { combined_score: 50 } },
          { vendor_id: 5, name: "adama", scores: null as never },
          { vendor_id: 6, name: "Émile", scores: { combined_score: 80, total_quantity_sold: 1 } },
        ]),
      ],
    },
    null,
  );

  it.each<[VendorSort, number[]]>([
    ["score", [2, 6, 1, 3, 4, 5]],
    ["sales", [3, 1, 2, 6, 4, 5]],
    ["name", [4, 5, 1, 6, 3, 2]],
  ])("%s: stable, ties in document order", (sort, expected) => {
    expect(ids(sortRows(scored, sort))).toEqual(expected);
    expect(ids(scored)).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it("sorting all rows then filtering gives what filtering then sorting gives", () => {
    const all = vendorRows(sampleDocument(6, 40), null);
    for (const sort of ["score", "name", "sales"] as const) {
      for (const [filter, search] of [["incomplete", ""], ["all", "ko"], ["complete", "07"]] as const) {
        expect(filterRows(sortRows(all, sort), filter, search)).toEqual(sortRows(filterRows(all, filter, search), sort));
      }
    }
  });
});

describe("pages", () => {
  const many = (count: number) => Array.from({ length: count }, (_, i) => ({ vendor_id: i + 1 }) as VendorRow);

  it.each<[number, number, { page: number; pageCount: number; first: number; last: number; ids: [number, number] | [] }]>([
    [120, 1, { page: 1, pageCount: 3, first: 1, last: 50, ids: [1, 50] }],
    [120, 3, { page: 3, pageCount: 3, first: 101, last: 120, ids: [101, 120] }],
    [120, 9, { page: 3, pageCount: 3, first: 101, last: 120, ids: [101, 120] }],
    [50, 1, { page: 1, pageCount: 1, first: 1, last: 50, ids: [1, 50] }],
    [51, 2, { page: 2, pageCount: 2, first: 51, last: 51, ids: [51, 51] }],
    [0, 1, { page: 1, pageCount: 0, first: 1, last: 0, ids: [] }],
  ])("%d rows, page %d", (count, page, expected) => {
    const paging = pageOf(many(count), page);
    const shown = paging.rows.map((row) => row.vendor_id as number);
    expect({
      page: paging.page,
      pageCount: paging.pageCount,
      first: paging.first,
      last: paging.last,
      ids: shown.length ? [shown[0], shown[shown.length - 1]] : [],
    }).toEqual(expected);
  });
});

describe("sort by name with names the collation finds equal", () => {
  it("keeps them in document order, as a comparison sort would", () => {
    const composed = "\u00e9mile"; // é as one character
    const decomposed = "e\u0301mile"; // e and a combining accent
    const list = vendorRows(
      { markets: [market("M", [{ vendor_id: 1, name: decomposed }, { vendor_id: 2, name: composed }, { vendor_id: 3, name: decomposed }, { vendor_id: 4, name: "adam" }])] },
      null,
    );
    expect(ids(sortRows(list, "name"))).toEqual([4, 1, 2, 3]);
  });
});
