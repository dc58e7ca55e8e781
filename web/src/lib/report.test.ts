import { describe, expect, it } from "vitest";
import {
  formatBytes,
  formatDateTime,
  formatFixed,
  formatPercent,
  headerMarketCount,
  headerVendorCount,
  initialsOf,
  medalColor,
  monthName,
  parsePeriods,
  qualitativeColor,
  rateColor,
  toNumber,
} from "./report";

describe("toNumber", () => {
  it.each<[unknown, number]>([
    ["3.7 units", 3.7],
    ["  -12e1x", -120],
    ["12,5", 12],
    ["45 %", 45],
    ["abc", 0],
    ["", 0],
    [null, 0],
    [undefined, 0],
    [true, 1],
    [false, 0],
    [[], 0],
    [[5], 5],
    [["5"], 5],
    [[1, 2], 0],
    [{ value: 3 }, 0],
    [42, 42],
    ["Infinity", Infinity],
  ])("%j reads as %d", (value, expected) => {
    expect(toNumber(value)).toBe(expected);
  });

  it("uses the fallback for what it cannot read", () => {
    expect(toNumber(undefined, 7)).toBe(7);
    expect(toNumber("n/a", 7)).toBe(7);
    expect(toNumber({}, 7)).toBe(7);
    expect(toNumber(0, 7)).toBe(0);
  });
});

describe("formatFixed and formatPercent", () => {
  it.each<[unknown, unknown, string]>([
    [12.5, undefined, "12.5"],
    [3, undefined, "3.0"],
    [0.25, undefined, "0.3"],
    [-2.25, undefined, "-2.3"],
    [-0.04, undefined, "-0.0"],
    ["7.456", 2, "7.46"],
    [undefined, 2, "0.00"],
    [1234567.5, 0, "1234568"],
    [1.5, -3, "2"],
    [1.5, 500, "1.5".padEnd(102, "0")],
    [1e21, undefined, "1000000000000000000000.0"],
    [-1e21, 0, "-1000000000000000000000"],
    ["3e21", 2, "3000000000000000000000.00"],
    [999999999999999900000, 1, "999999999999999868928.0"],
    [2 ** 70, 0, "1180591620717411303424"],
    ["-Infinity", 1, "-Infinity"],
  ])("formatFixed(%j, %j) is %s", (value, decimals, expected) => {
    expect(formatFixed(value, decimals)).toBe(expected);
  });

  it.each<[unknown, string]>([
    ["85", "85.0%"],
    [99.95, "100.0%"],
    [-2.25, "-2.3%"],
    [120, "120.0%"],
    [undefined, "0.0%"],
  ])("formatPercent(%j) is %s", (value, expected) => {
    expect(formatPercent(value)).toBe(expected);
  });
});

describe("formatBytes", () => {
  it.each<[number, string]>([
    [0, "0 octets"],
    [1023, "1023 octets"],
    [1024, "1.00 Ko"],
    [1152, "1.13 Ko"],
    [1536, "1.50 Ko"],
    [1048575, "1024.00 Ko"],
    [1048576, "1.00 Mo"],
    [5242880, "5.00 Mo"],
  ])("%d bytes is %s", (size, expected) => {
    expect(formatBytes(size)).toBe(expected);
  });
});

describe("formatDateTime", () => {
  it("writes the local date and time in the French numeric form", () => {
    const local = new Date(2024, 0, 5, 9, 7, 30);
    expect(formatDateTime(local.toISOString())).toBe("05/01/2024 09:07");
    expect(formatDateTime("2024-01-05T09:07:00")).toBe("05/01/2024 09:07");
  });

  it("gives back a text that is no date", () => {
    expect(formatDateTime("pas une date")).toBe("pas une date");
    expect(formatDateTime("")).toBe("");
  });
});

describe("monthName", () => {
  it.each<[unknown, string]>([
    [1, "Janvier"],
    [2, "Février"],
    [8, "Août"],
    [12, "Décembre"],
    [0, ""],
    [13, ""],
    [2.5, ""],
    [undefined, ""],
    ["3", ""],
  ])("monthName(%j) is %j", (month, expected) => {
    expect(monthName(month)).toBe(expected);
  });
});

describe("parsePeriods", () => {
  const list = ["1-10", "x"];
  it.each<[unknown, unknown[]]>([
    ['["1-10","11-20"]', ["1-10", "11-20"]],
    ["1-10,,21-fin ", ["1-10", "21-fin"]],
    ["1-10, 21-fin", ["1-10", "21-fin"]],
    ["11-20", ["11-20"]],
    ["7", []],
    ['"1-10"', []],
    ['{"a":1}', []],
    ["", []],
    [null, []],
    [undefined, []],
    [12, []],
    [{ "1-10": true }, []],
  ])("parsePeriods(%j) is %j", (value, expected) => {
    expect(parsePeriods(value)).toEqual(expected);
  });

  it("returns a list unchanged", () => {
    expect(parsePeriods(list)).toBe(list);
  });
});

describe("colour rules", () => {
  it.each<[number, string]>([
    [100, "emerald"],
    [85, "emerald"],
    [84.99, "orange"],
    [70, "orange"],
    [69.9, "red"],
    [0, "red"],
  ])("rateColor(%d) is %s", (rate, expected) => {
    expect(rateColor(rate)).toBe(expected);
  });

  it.each<[number, string]>([
    [75, "emerald"],
    [74.9, "orange"],
    [50, "orange"],
    [49.9, "red"],
  ])("qualitativeColor(%d) is %s", (value, expected) => {
    expect(qualitativeColor(value)).toBe(expected);
  });

  it.each<[number, string]>([
    [1, "#eab308"],
    [2, "#9ca3af"],
    [3, "#fb923c"],
    [4, "#d1d5db"],
    [15, "#d1d5db"],
  ])("medalColor(%d) is %s", (position, expected) => {
    expect(medalColor(position)).toBe(expected);
  });
});

describe("initialsOf", () => {
  it.each<[unknown, string]>([
    ["jean dupont", "JD"],
    ["Awa", "A"],
    ["Marie Claire Ndiaye", "MC"],
    ["élodie ba", "ÉB"],
    [" Awa Diop", "A"],
    ["   ", ""],
    ["", "N"],
    [undefined, "N"],
    [null, "N"],
  ])("initialsOf(%j) is %j", (name, expected) => {
    expect(initialsOf(name)).toBe(expected);
  });
});

describe("header counts", () => {
  it("shows the vendor count grouped, a text unchanged, anything else as 0", () => {
    expect(headerVendorCount(1234567)).toBe((1234567).toLocaleString());
    expect(headerVendorCount("1 200")).toBe("1 200");
    expect(headerVendorCount(undefined)).toBe("0");
    expect(headerVendorCount({ n: 1 })).toBe("0");
  });

  it("shows the market count unchanged, missing, empty or zero as 0", () => {
    expect(headerMarketCount(12)).toBe("12");
    expect(headerMarketCount("12")).toBe("12");
    expect(headerMarketCount(0)).toBe("0");
    expect(headerMarketCount("")).toBe("0");
    expect(headerMarketCount(undefined)).toBe("0");
    expect(headerMarketCount([3])).toBe("0");
  });
});
